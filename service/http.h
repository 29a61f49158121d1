// HTTP requests over libcurl, their answers collected in memory (a
// download into a file is service/download.h's). Each blocks until the
// transfer ends and owns its own easy handle, so nothing survives from one
// call to the next. libcurl's global state is set up before the first transfer
// (prepareTransfers) and torn down at exit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/log_line.h"
#include "service/proxy.h"

// Bound of a collected response body, in bytes.
inline constexpr int32_t kResponseLimit = 102400;

// Collects one response body into a fixed block of kResponseLimit bytes,
// allocated on the first body bytes. A chunk that would overflow the block is
// dropped whole (a later one that fits is still appended). Not terminated:
// read exactly `length` bytes, or text().
struct ResponseBuffer {
  std::unique_ptr<char[]> data;  // null until the first body bytes arrive
  int32_t length = 0;            // bytes collected
  int32_t capacity = 0;          // 0, then kResponseLimit

  std::string_view text() const { return {data.get(), static_cast<size_t>(length)}; }
};

struct HttpRequest {
  // Exactly "POST" or "post" sends `body` as a form POST
  // (application/x-www-form-urlencoded); anything else is a plain GET.
  std::string method;
  std::string url;
  ResponseBuffer* response = nullptr;  // receives the body; must not be null
  std::vector<std::string> headers;    // complete header lines; empty ones skipped
  const char* body = nullptr;          // not copied: valid until sendRequest returns
  int32_t bodyLength = 0;
  std::string cookieFile;  // when set, cookies are read from this file
  std::string caBundle;    // when set, the CA file servers are verified against
  int32_t timeoutSeconds = 0;  // > 0: limit for the connection and the whole transfer
  const LogLine* log = nullptr;  // told of each attempt (see transferLine below)
  // Tests: the routes to take instead of those the user's settings name.
  std::optional<ProxyRoutes> routesForTesting;
};

// Sets libcurl up for the process, once, from any thread: every transfer
// calls it first. The install job calls it where it starts, so that the
// set-up (Winsock, SSPI) is not counted to its first request; a program's
// start, before its window is painted, should not. False when libcurl
// cannot be set up: every transfer then fails with CURLE_FAILED_INIT.
bool prepareTransfers();

// Performs the request and returns libcurl's result code: 0 for a completed
// exchange, whatever its HTTP status. On a failure, whatever body arrived
// stays in the buffer and one line "curl_wasy_perform error = <text>" goes to
// standard output. Redirects are followed (at most kMaxRedirects). Goes
// through the proxy the user's settings name for `url` (service/proxy.h);
// when they name several, each is tried in order until one can be reached.
int sendRequest(HttpRequest request);

// libcurl's text for one of its result codes.
const char* transferErrorText(int code);

// What the log is told of each attempt of a transfer, on one line: the
// method, the address and the route (a proxy or "direct"), both without
// any user name or password, the HTTP status, the body bytes, the time,
// and libcurl's code and text when it failed.
std::string transferLine(const std::string& method, const std::string& url, const std::string& route, long status,
                         int64_t bytes, double seconds, int curlCode);

// `address` without the user name and password it may carry
// (scheme://user:password@host...).
std::string withoutUserInfo(const std::string& address);

inline constexpr long kMaxRedirects = 20;
