// Transfers through the stand-in's proxy, the routes given directly: what the
// proxy is asked, TLS through its tunnel, the next route when one is down,
// the user's own logon when it asks, and the environment's proxies ignored.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "service/download.h"
#include "service/download_to_file.h"
#include "service/http.h"
#include "service/proxy.h"
#include "tests/support/scratch.h"
#include "tests/support/standin_client.h"
#include "tests/support/standin_proxy.h"
#include "tests/support/wine.h"

namespace {

namespace proxy = standin::proxy;

std::string port(const std::string& url) {
  const size_t colon = url.find(':', url.find("://") + 3);
  return url.substr(colon + 1, url.find('/', colon) - colon - 1);
}

class ProxyTransfer : public standin::Test {
 protected:
  void SetUp() override {
    standin::Test::SetUp();
    proxy::reset();
  }
  // Every transfer of the case takes these instead of the user's settings.
  void useRoutes(std::vector<ProxyRoute> routes, bool logon = true) { routes_ = ProxyRoutes{std::move(routes), logon}; }

  // POSTs a small form; returns libcurl's result and keeps what was printed.
  int post(const std::string& url) {
    ResponseBuffer response;
    HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.response = &response;
    request.body = "x=1";
    request.bodyLength = 3;
    request.timeoutSeconds = 10;
    request.routesForTesting = routes_;
    testing::internal::CaptureStdout();
    const int result = sendRequest(request);
    printed = testing::internal::GetCapturedStdout();
    body = std::string(response.text());
    return result;
  }

  // True when downloadFile succeeded; `error` keeps its failure's text.
  bool download(const std::string& url) {
    error = "untouched";
    testing::internal::CaptureStderr();
    DownloadOptions options;
    options.routesForTesting = routes_;
    const Result result = downloadToFile(url, target, {}, {}, options);
    testing::internal::GetCapturedStderr();
    if (!result.ok()) error = result.text;
    return result.ok();
  }

  ScratchFolder scratch;
  std::string target = scratch.file("package.zip");
  std::string printed, body, error;
  std::optional<ProxyRoutes> routes_;
};

TEST_F(ProxyTransfer, PlainHttpIsForwardedAndHttpsTunnelled) {
  useRoutes({proxy::route()});
  const std::string plain = standin::httpUrl("/getversion");
  const std::string secure = standin::httpsUrl("/install_start");
  ASSERT_EQ(post(plain), CURLE_OK);
  ASSERT_EQ(post(secure), CURLE_OK);
  EXPECT_NE(body.find("\"code\":0"), std::string::npos);
  const size_t size = 2 * 1024 * 1024 + 5;
  ASSERT_TRUE(download(standin::httpsUrl("/blob/" + std::to_string(size)))) << error;
  EXPECT_TRUE(readFile(target) == standin::blob(size)) << "downloaded bytes differ";

  const auto requests = proxy::requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "localhost:" + port(plain));
  EXPECT_EQ(requests[0].line, "POST " + plain + " HTTP/1.1");
  for (size_t i = 1; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(requests[i].method, "CONNECT");
    EXPECT_EQ(requests[i].target, "localhost:" + port(secure));
    EXPECT_EQ(requests[i].tls, "1") << "the proxy saw something other than a TLS handshake";
    EXPECT_EQ(requests[i].line, "");
  }
  EXPECT_EQ(standin::count(), 3);
}

// The proxy relays the handshake untouched: the server's own certificate is
// what gets checked, and a wrong one still fails.
TEST_F(ProxyTransfer, ServerCertificateIsVerifiedThroughTheTunnel) {
  useRoutes({proxy::route()});
  EXPECT_EQ(post(standin::wrongHostUrl("/install_start")), CURLE_PEER_FAILED_VERIFICATION);
  EXPECT_FALSE(download(standin::wrongHostUrl("/blob/1000")));
  EXPECT_EQ(error, curl_easy_strerror(CURLE_PEER_FAILED_VERIFICATION));
  EXPECT_EQ(standin::count(), 0);
  const auto requests = proxy::requests();
  ASSERT_EQ(requests.size(), 2u);
  for (const auto& r : requests) EXPECT_EQ(r.method, "CONNECT");
}

// A request tries each route once, in order, and moves on only from one that
// could not be reached; the last failure is the one reported.
TEST_F(ProxyTransfer, RequestFallsBackPastRoutesThatCannotBeReached) {
  const struct {
    const char* name;
    std::vector<ProxyRoute> routes;
    int result;
    size_t forwarded;
  } cases[] = {
      {"dead, then proxy", {proxy::deadRoute(), proxy::route()}, CURLE_OK, 1},
      {"dead, then direct", {proxy::deadRoute(), ""}, CURLE_OK, 0},
      {"proxy first", {proxy::route(), proxy::deadRoute()}, CURLE_OK, 1},
      {"all dead", {proxy::deadRoute(), proxy::deadRoute()}, CURLE_COULDNT_CONNECT, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    standin::reset();
    proxy::reset();
    useRoutes(c.routes);
    EXPECT_EQ(post(standin::httpsUrl("/install_start")), c.result);
    EXPECT_EQ(proxy::requests().size(), c.forwarded);
    EXPECT_EQ(standin::count(), c.result == CURLE_OK ? 1 : 0);
    if (c.result == CURLE_OK) {
      EXPECT_EQ(printed, "");
    } else {
      EXPECT_EQ(printed, std::string("curl_wasy_perform error = ") +
                             curl_easy_strerror(static_cast<CURLcode>(c.result)));
    }
  }
}

// Whatever the proxy offers, the answer is the signed-in user's own logon
// (NTLM or Negotiate), never a Basic user name and password, and nothing is
// sent before it asks.
TEST_F(ProxyTransfer, ProxyAskingForLogonGetsTheUsersOwnNeverBasic) {
  // Who makes the token: SSPI on Windows, for both (Negotiate falls back to
  // NTLM inside it); natively libcurl's own NTLM, and Negotiate only with a
  // Kerberos ticket. Wine's SSPI makes neither without Samba's winbind.
#ifdef _WIN32
  const bool windows = true;
#else
  const bool windows = false;
#endif
  const struct {
    const char* schemes;
    bool answered;
  } cases[] = {{"NTLM", !runningUnderWine()},
               {"Negotiate,NTLM", windows && !runningUnderWine()},
               {"Basic", false}};
  useRoutes({proxy::route()});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.schemes);
    proxy::reset();
    proxy::setMode(std::string("mode=auth&schemes=") + c.schemes);
    post(standin::httpUrl("/getversion"));
    download(standin::httpsUrl("/blob/1000"));
    const auto requests = proxy::requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.front().status, 407);
    EXPECT_EQ(requests.front().authorization, "") << "credentials sent before they were asked for";
    bool answered = false;
    for (const auto& r : requests) {
      const bool own = r.authorization.rfind("NTLM ", 0) == 0 || r.authorization.rfind("Negotiate ", 0) == 0;
      EXPECT_TRUE(own || r.authorization.empty()) << r.authorization;
      answered = answered || own;
    }
    EXPECT_EQ(answered, c.answered);
  }
}

// A proxy that automatic detection found could be anyone's on the network:
// it asks, and is answered with nothing, over plain http and through the
// tunnel alike.
TEST_F(ProxyTransfer, ADetectedProxyNeverGetsTheUsersLogon) {
  useRoutes({proxy::route()}, false);
  proxy::setMode("mode=auth&schemes=Negotiate,NTLM");
  post(standin::httpUrl("/getversion"));
  download(standin::httpsUrl("/blob/1000"));
  const auto requests = proxy::requests();
  ASSERT_FALSE(requests.empty());
  for (const auto& r : requests) {
    EXPECT_EQ(r.status, 407);
    EXPECT_EQ(r.authorization, "");
  }
  EXPECT_EQ(standin::count(), 0);
}

void setVariable(const char* name, const char* value) {
#ifdef _WIN32
  _putenv_s(name, value != nullptr ? value : "");  // empty removes it
#else
  if (value != nullptr) {
    setenv(name, value, 1);
  } else {
    unsetenv(name);
  }
#endif
}

// libcurl reads http_proxy, HTTPS_PROXY, ALL_PROXY and NO_PROXY by itself
// unless told otherwise; the installer's route is the settings' alone.
TEST_F(ProxyTransfer, EnvironmentProxyVariablesAreIgnored) {
  const std::string proxyAddress = proxy::route();
  const struct {
    const char* name;
    std::vector<const char*> variables;  // name, value, name, value...
    ProxyRoute route;
    size_t forwarded;
  } cases[] = {
      {"proxies in the environment, none in the settings",
       {"http_proxy", proxyAddress.c_str(), "HTTPS_PROXY", proxyAddress.c_str(), "ALL_PROXY",
        proxyAddress.c_str()},
       "",
       0},
      {"the settings' proxy, exceptions in the environment",
       {"NO_PROXY", "localhost", "no_proxy", "*"},
       proxy::route(),
       3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    standin::reset();
    proxy::reset();
    useRoutes({c.route});
    for (size_t i = 0; i + 1 < c.variables.size(); i += 2) setVariable(c.variables[i], c.variables[i + 1]);
    EXPECT_EQ(post(standin::httpUrl("/getversion")), CURLE_OK);
    EXPECT_EQ(post(standin::httpsUrl("/install_start")), CURLE_OK);
    EXPECT_TRUE(download(standin::httpsUrl("/blob/1000"))) << error;
    for (size_t i = 0; i + 1 < c.variables.size(); i += 2) setVariable(c.variables[i], nullptr);
    EXPECT_EQ(proxy::requests().size(), c.forwarded);
    EXPECT_EQ(standin::count(), 3);
  }
}

}  // namespace
