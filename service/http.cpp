#include "service/http.h"

#include <curl/curl.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "base/ascii.h"
#include "base/formatted.h"
#include "base/scoped.h"
#include "base/settings.h"
#include "service/proxy.h"
#include "service/service_texts.h"
#include "service/transfer.h"

namespace {

// libcurl's global set-up loads Winsock and SSPI, which a window's first
// paint does not need: it runs before the process's first transfer instead,
// once, on whichever thread comes first (a function's static is made under
// a lock; every transfer passes here before it touches libcurl), and is
// undone at exit.
struct CurlGlobal {
  CURLcode result = curl_global_init(CURL_GLOBAL_ALL);
  CurlGlobal() = default;
  ~CurlGlobal() {
    if (result == CURLE_OK) curl_global_cleanup();
  }
  CurlGlobal(const CurlGlobal&) = delete;
  CurlGlobal& operator=(const CurlGlobal&) = delete;
};

void applyTls(CURL* h, const std::string& caBundle) {
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  // Test builds hand every transfer the stand-in's CA: Schannel under Wine
  // verifies nothing without one.
  const char* caFile = !caBundle.empty() ? caBundle.c_str() : settings::testCaFile;
  if (*caFile != '\0') curl_easy_setopt(h, CURLOPT_CAINFO, caFile);
  // A TLS-inspecting proxy or an unreachable revocation server must not fail
  // every install; a revoked certificate still does.
  curl_easy_setopt(h, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
}

}  // namespace

CURL* newEasyHandle() { return prepareTransfers() ? curl_easy_init() : nullptr; }

// Set on every transfer, direct ones too: left unset, libcurl would take
// http_proxy, HTTPS_PROXY, ALL_PROXY and NO_PROXY from the environment.
void applyRoute(CURL* h, const std::string& url, const ProxyRoute& route, bool logon) {
  curl_easy_setopt(h, CURLOPT_PROXY, route.c_str());
  curl_easy_setopt(h, CURLOPT_NOPROXY, route.empty() ? "*" : "");
  // A proxy that asks who we are gets the signed-in user's own logon through
  // SSPI (the empty user name), when the user named it; no password is ever
  // asked for or sent.
  // Otherwise Basic, the default, with no name to send: nothing is answered.
  const bool sendsLogon = logon && !route.empty();
  curl_easy_setopt(h, CURLOPT_PROXYAUTH,
                   static_cast<long>(sendsLogon ? CURLAUTH_NEGOTIATE | CURLAUTH_NTLM : CURLAUTH_BASIC));
  curl_easy_setopt(h, CURLOPT_PROXYUSERPWD, sendsLogon ? ":" : nullptr);
  if (route.empty()) return;
  // https goes through a CONNECT tunnel: TLS runs with the server itself,
  // verified as above, and the proxy only relays what it cannot read.
  const bool https = url.size() >= 8 && equalsIgnoreCase(std::string_view(url).substr(0, 8), "https://");
  curl_easy_setopt(h, CURLOPT_HTTPPROXYTUNNEL, https ? 1L : 0L);
}

void setUpTransfer(CURL* h, const std::string& url, const std::string& caBundle, const ProxyRoute& route,
                   bool logon) {
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
  applyTls(h, caBundle);
  applyRoute(h, url, route, logon);
}

namespace {

// True when the attempt never got through to the proxy (or, direct, the
// server): the next route may still work, and nothing was sent.
bool neverConnected(CURL* h, CURLcode result) {
  if (result == CURLE_COULDNT_RESOLVE_PROXY || result == CURLE_COULDNT_RESOLVE_HOST ||
      result == CURLE_COULDNT_CONNECT) {
    return true;
  }
  curl_off_t connected = 0;
  return result == CURLE_OPERATION_TIMEDOUT &&
         curl_easy_getinfo(h, CURLINFO_CONNECT_TIME_T, &connected) == CURLE_OK && connected == 0;
}

size_t collectResponse(char* chunk, size_t size, size_t count, void* userdata) {
  auto* response = static_cast<ResponseBuffer*>(userdata);
  const size_t n = size * count;
  if (response->capacity == 0) {
    response->data = std::make_unique<char[]>(kResponseLimit);
    response->capacity = kResponseLimit;
  }
  // An overflowing chunk is dropped whole and the transfer goes on.
  if (static_cast<size_t>(response->length) + n <= static_cast<size_t>(kResponseLimit)) {
    std::memcpy(response->data.get() + response->length, chunk, n);
    response->length += static_cast<int32_t>(n);
  }
  return n;
}

}  // namespace

std::string redirectTarget(const char* from, std::string_view location) {
  using ScopedUrl = Scoped<PointerTraits<CURLU, curl_url_cleanup>>;
  using ScopedText = Scoped<PointerTraits<char, curl_free>>;
  const ScopedUrl url(curl_url());
  const std::string target(location);
  char* text = nullptr;
  if (!url || from == nullptr || curl_url_set(url.get(), CURLUPART_URL, from, 0) != CURLUE_OK ||
      curl_url_set(url.get(), CURLUPART_URL, target.c_str(), 0) != CURLUE_OK ||
      curl_url_get(url.get(), CURLUPART_URL, &text, 0) != CURLUE_OK) {
    return std::string();
  }
  const ScopedText owned(text);
  return text;
}

std::string withoutUserInfo(const std::string& address) {
  const size_t scheme = address.find("://");
  const size_t hostStart = scheme == std::string::npos ? 0 : scheme + 3;
  const size_t hostEnd = address.find_first_of("/?#", hostStart);
  const size_t at = address.rfind('@', hostEnd == std::string::npos ? std::string::npos : hostEnd);
  if (at == std::string::npos || at < hostStart) return address;
  return address.substr(0, hostStart) + address.substr(at + 1);
}

std::string transferLine(const std::string& method, const std::string& url, const std::string& route, long status,
                         int64_t bytes, double seconds, int curlCode) {
  // "%.0d" prints nothing for 0: the error's number only when there is one.
  // An address may be one an answer named.
  return formatted("%s %s %s%s: status %ld, %lld bytes, %.3f s%s%.0d%s%s", method.c_str(),
                   networkText(withoutUserInfo(url)).c_str(), route.empty() ? "direct" : "via ", withoutUserInfo(route).c_str(),
                   status, static_cast<long long>(bytes), seconds, curlCode != 0 ? ", libcurl error " : "", curlCode,
                   curlCode != 0 ? ": " : "", curlCode != 0 ? transferErrorText(curlCode) : "");
}

void logAttempt(const LogLine* log, CURL* h, const char* method, const std::string& url, const ProxyRoute& route,
                CURLcode result, const std::string& more) {
  if (log == nullptr || !*log) return;
  long status = 0;
  curl_off_t bytes = 0;
  curl_off_t microseconds = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_getinfo(h, CURLINFO_SIZE_DOWNLOAD_T, &bytes);
  curl_easy_getinfo(h, CURLINFO_TOTAL_TIME_T, &microseconds);
  (*log)(transferLine(method, url, route, status, bytes, static_cast<double>(microseconds) / 1e6, result) + more);
}

bool prepareTransfers() {
  static const CurlGlobal global;
  return global.result == CURLE_OK;
}

int sendRequest(HttpRequest request) {
  ScopedCurl curl(newEasyHandle());
  if (!curl) {
    std::fputs(formatted(kRequestFailureFormat, curl_easy_strerror(CURLE_FAILED_INIT)).c_str(), stdout);
    return CURLE_FAILED_INIT;
  }
  CURL* h = curl.get();
  const ProxyRoutes chosen = request.routesForTesting ? *request.routesForTesting : proxyRoutesFor(request.url);
  const std::vector<ProxyRoute>& routes = chosen.routes;
  setUpTransfer(h, request.url, request.caBundle, routes.front(), chosen.logon);
  if (settings::verboseTransfers) curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
  if (request.timeoutSeconds > 0) {
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, static_cast<long>(request.timeoutSeconds));
    curl_easy_setopt(h, CURLOPT_TIMEOUT, static_cast<long>(request.timeoutSeconds));
  }

  ScopedHeaderList headers;
  for (const std::string& line : request.headers) {
    if (line.empty()) continue;
    if (curl_slist* appended = curl_slist_append(headers.get(), line.c_str())) {
      (void)headers.take();  // `appended` heads the same list
      headers.reset(appended);
    }
  }
  if (headers) curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());

  if (request.method == "POST" || request.method == "post") {
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, static_cast<long>(request.bodyLength));
    // A null body would make libcurl read the form from standard input.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body != nullptr ? request.body : "");
  } else {
    curl_easy_setopt(h, CURLOPT_POST, 0L);
  }

  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collectResponse);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, request.response);
  if (!request.cookieFile.empty()) curl_easy_setopt(h, CURLOPT_COOKIEFILE, request.cookieFile.c_str());

  // Each route the settings name, in order, once: a proxy that cannot be
  // reached hands over to the next one (a script's "PROXY a; PROXY b;
  // DIRECT").
  const char* method = request.method == "POST" || request.method == "post" ? "POST" : "GET";
  CURLcode result = curl_easy_perform(h);
  logAttempt(request.log, h, method, request.url, routes.front(), result);
  for (size_t next = 1; next < routes.size() && neverConnected(h, result); ++next) {
    applyRoute(h, request.url, routes[next], chosen.logon);
    result = curl_easy_perform(h);
    logAttempt(request.log, h, method, request.url, routes[next], result);
  }
  if (result != CURLE_OK) std::fputs(formatted(kRequestFailureFormat, curl_easy_strerror(result)).c_str(), stdout);
  return result;
}

const char* transferErrorText(int code) { return curl_easy_strerror(static_cast<CURLcode>(code)); }
