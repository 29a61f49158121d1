// sendRequest against the stand-in: the bytes on the wire, the collector's
// 100 KiB bound, time limits and TLS.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "service/http.h"
#include "tests/support/standin_client.h"

namespace {

using SendRequest = standin::Test;

// The request borrows `body`: it must outlive the call, as in the installer.
HttpRequest request(const std::string& method, const std::string& url, ResponseBuffer& response,
                    const char* body = nullptr) {
  HttpRequest r;
  r.method = method;
  r.url = url;
  r.response = &response;
  r.body = body;
  r.bodyLength = body != nullptr ? static_cast<int32_t>(std::strlen(body)) : 0;
  return r;
}

TEST_F(SendRequest, MethodSpellingDecidesBetweenFormPostAndGet) {
  const std::string body = "a=1&b=two";
  const struct {
    const char* method;
    const char* sent;
    bool withBody;
  } cases[] = {{"POST", "POST", true}, {"post", "POST", true}, {"Post", "GET", false},
               {"GET", "GET", false},  {"", "GET", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    standin::reset();
    ResponseBuffer response;
    ASSERT_EQ(sendRequest(request(c.method, standin::httpUrl("/getversion"), response, body.c_str())), CURLE_OK);
    EXPECT_EQ(standin::recorded("method"), c.sent);
    EXPECT_EQ(standin::recorded("path"), "/getversion");
    EXPECT_EQ(standin::recorded("body"), c.withBody ? body : "");
    EXPECT_EQ(standin::recorded("header:Content-Type"),
              c.withBody ? "application/x-www-form-urlencoded" : "");
    EXPECT_FALSE(standin::hasHeader("User-Agent"));
    EXPECT_GT(response.length, 0);
  }
}

TEST_F(SendRequest, SendsExtraHeadersInOrderSkippingEmptyOnes) {
  ResponseBuffer response;
  HttpRequest r = request("POST", standin::httpUrl("/getversion"), response, "x=1");
  r.headers = {"X-First: 1", "", "X-Second: two"};
  ASSERT_EQ(sendRequest(r), CURLE_OK);
  EXPECT_EQ(standin::recorded("header:X-First"), "1");
  EXPECT_EQ(standin::recorded("header:X-Second"), "two");
}

TEST_F(SendRequest, EmptyBodyLeavesTheBufferEmpty) {
  standin::setScenario("getversion=empty_body");
  ResponseBuffer response;
  ASSERT_EQ(sendRequest(request("POST", standin::httpUrl("/getversion"), response, "x=1")), CURLE_OK);
  EXPECT_EQ(response.data, nullptr);
  EXPECT_EQ(response.length, 0);
  EXPECT_EQ(response.capacity, 0);
  EXPECT_EQ(response.text(), "");
}

TEST_F(SendRequest, ErrorPageIsCollectedLikeAnyBody) {
  standin::setScenario("getversion=not_found");
  ResponseBuffer response;
  ASSERT_EQ(sendRequest(request("POST", standin::httpUrl("/getversion"), response, "x=1")), CURLE_OK);
  EXPECT_NE(response.text().find("404 Not Found"), std::string::npos);
}

// Seven chunks of 16 KiB and one of 4 KiB: six fit, the seventh would cross
// the bound and is dropped whole, the last one fits again.
TEST_F(SendRequest, ChunkThatWouldOverflowIsDroppedAndLaterOnesStillFit) {
  standin::setScenario("getversion=big_body&pieces=16384x7,4096&gap_ms=150");
  ResponseBuffer response;
  ASSERT_EQ(sendRequest(request("POST", standin::httpUrl("/getversion"), response, "x=1")), CURLE_OK);
  ASSERT_EQ(response.length, 102400);
  EXPECT_EQ(response.capacity, kResponseLimit);
  std::string expected;
  for (char piece : std::string("ABCDEF")) expected.append(16384, piece);
  expected.append(4096, 'H');
  EXPECT_TRUE(response.text() == expected) << "collected pieces differ";
}

TEST_F(SendRequest, TimeLimitAppliesOnlyWhenPositive) {
  standin::setScenario("getversion=slow&delay=3");
  const struct {
    int32_t timeoutSeconds;
    int expected;
  } cases[] = {{1, CURLE_OPERATION_TIMEDOUT}, {0, CURLE_OK}, {-1, CURLE_OK}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.timeoutSeconds);
    ResponseBuffer response;
    HttpRequest r = request("POST", standin::httpUrl("/getversion"), response, "x=1");
    r.timeoutSeconds = c.timeoutSeconds;
    testing::internal::CaptureStdout();
    EXPECT_EQ(sendRequest(r), c.expected);
    const std::string printed = testing::internal::GetCapturedStdout();
    if (c.expected != CURLE_OK) {
      EXPECT_EQ(printed, std::string("curl_wasy_perform error = ") +
                             curl_easy_strerror(static_cast<CURLcode>(c.expected)));
    } else {
      EXPECT_EQ(printed, "");
      EXPECT_NE(response.text().find("\"code\":0"), std::string::npos);
    }
  }
}

TEST_F(SendRequest, VerifiesTheServerCertificate) {
  const struct {
    std::string url;
    int expected;
  } cases[] = {{standin::httpsUrl("/install_start"), CURLE_OK},
               {standin::wrongHostUrl("/install_start"), CURLE_PEER_FAILED_VERIFICATION}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    ResponseBuffer response;
    testing::internal::CaptureStdout();
    EXPECT_EQ(sendRequest(request("POST", c.url, response, "x=1")), c.expected);
    testing::internal::GetCapturedStdout();
  }
}

}  // namespace
