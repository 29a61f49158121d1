#include "service/http.h"

#include <curl/curl.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "base/ascii.h"
#include "base/formatted.h"
#include "base/scoped.h"
#include "base/settings.h"
#include "service/proxy.h"

namespace {

using ScopedCurl = Scoped<PointerTraits<CURL, curl_easy_cleanup>>;
using ScopedHeaderList = Scoped<PointerTraits<curl_slist, curl_slist_free_all>>;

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

// A new easy handle; null when libcurl cannot be set up.
CURL* newEasyHandle() { return prepareTransfers() ? curl_easy_init() : nullptr; }

constexpr long kDefaultStallSeconds = 60;
std::atomic<int> stallSecondsForTesting{0};

// Under Wine every receive has a fixed cost; a large buffer makes downloads
// about eight times faster there and costs nothing on Windows.
constexpr size_t kDownloadBufferSize = 512 * 1024;

// What a transfer is, as far as its options go.
struct Transfer {
  const std::string& url;
  const std::string& caBundle;  // empty: the built-in test CA, if any
  int32_t timeoutSeconds = 0;   // collected requests: > 0 limits connection and transfer
  bool download = false;        // a package streamed into a file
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

// Set on every transfer, direct ones too: left unset, libcurl would take
// http_proxy, HTTPS_PROXY, ALL_PROXY and NO_PROXY from the environment.
void applyRoute(CURL* h, const std::string& url, const ProxyRoute& route) {
  curl_easy_setopt(h, CURLOPT_PROXY, route.c_str());
  curl_easy_setopt(h, CURLOPT_NOPROXY, route.empty() ? "*" : "");
  if (route.empty()) return;
  // A proxy that asks who we are gets the signed-in user's own logon through
  // SSPI (the empty user name); no password is ever asked for or sent.
  curl_easy_setopt(h, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_NEGOTIATE | CURLAUTH_NTLM));
  curl_easy_setopt(h, CURLOPT_PROXYUSERPWD, ":");
  // https goes through a CONNECT tunnel: TLS runs with the server itself,
  // verified as above, and the proxy only relays what it cannot read.
  const bool https = url.size() >= 8 && equalsIgnoreCase(std::string_view(url).substr(0, 8), "https://");
  curl_easy_setopt(h, CURLOPT_HTTPPROXYTUNNEL, https ? 1L : 0L);
}

// Every option both kinds of transfer take, in one place; the caller adds
// the request itself and where the body goes.
void setUpTransfer(CURL* h, const Transfer& transfer, const ProxyRoute& route) {
  curl_easy_setopt(h, CURLOPT_URL, transfer.url.c_str());
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
  applyTls(h, transfer.caBundle);
  applyRoute(h, transfer.url, route);
  if (!transfer.download) {
    curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
    if (transfer.timeoutSeconds > 0) {
      curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, static_cast<long>(transfer.timeoutSeconds));
      curl_easy_setopt(h, CURLOPT_TIMEOUT, static_cast<long>(transfer.timeoutSeconds));
    }
    return;
  }
  // The package address is checked to be https; a redirect must not
  // quietly move the download to plain http.
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, 3000L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(h, CURLOPT_TCP_KEEPIDLE, 120L);
  curl_easy_setopt(h, CURLOPT_TCP_KEEPINTVL, 60L);
  // There is no overall limit (packages are large and lines slow), so a
  // server that stops sending must be given up on, or the install and
  // the window that waits for it hang for good.
  const int stall = stallSecondsForTesting.load();
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, stall > 0 ? static_cast<long>(stall) : kDefaultStallSeconds);
  curl_easy_setopt(h, CURLOPT_BUFFERSIZE, static_cast<long>(kDownloadBufferSize));
}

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

// Where a download's body goes, and who is told how far it got.
// Schannel hands a body over one TLS record (16 KB) at a time, and every
// write has a fixed cost (under Wine a third of a download's CPU went to
// writing 16 KB pieces): the sink is given the body in pieces of up to
// kDownloadBufferSize instead, and whatever is held when the transfer ends,
// however it ends, before downloadFile returns. The first piece goes at
// once: a sink that cannot take anything (a file that cannot be made) stops
// the transfer on its first bytes, not after the stall limit.
struct Download {
  const DownloadSink& sink;
  const DownloadProgress& progress;
  std::unique_ptr<char[]> held{new (std::nothrow) char[kDownloadBufferSize]};  // null: no holding
  size_t heldBytes = 0;
  bool started = false;

  bool pass(const char* data, size_t size) {
    if (!started || held == nullptr || size >= kDownloadBufferSize) {
      started = true;
      return flush() && sink(data, size);
    }
    if (heldBytes + size > kDownloadBufferSize && !flush()) return false;
    std::memcpy(held.get() + heldBytes, data, size);
    heldBytes += size;
    return true;
  }
  bool flush() {
    const size_t bytes = heldBytes;
    heldBytes = 0;
    return bytes == 0 || sink(held.get(), bytes);
  }
};

size_t writeToSink(char* chunk, size_t size, size_t count, void* userdata) {
  auto* download = static_cast<Download*>(userdata);
  const size_t bytes = size * count;
  // Anything but the whole chunk is libcurl's write error.
  return bytes == 0 || download->pass(chunk, bytes) ? bytes : 0;
}

int reportProgress(void* userdata, curl_off_t total, curl_off_t downloaded, curl_off_t, curl_off_t) {
  const auto* download = static_cast<Download*>(userdata);
  if (!download->progress) return 0;
  int32_t percent = -1;
  if (total > 0 && downloaded > 0) {
    percent = static_cast<int32_t>(static_cast<double>(downloaded) * 100.0 / static_cast<double>(total));
  }
  // Any non-zero answer makes libcurl abort the transfer.
  return download->progress(percent) ? 0 : 1;
}

}  // namespace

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
  return formatted("%s %s %s%s: status %ld, %lld bytes, %.3f s%s%.0d%s%s", method.c_str(),
                   withoutUserInfo(url).c_str(), route.empty() ? "direct" : "via ", withoutUserInfo(route).c_str(),
                   status, static_cast<long long>(bytes), seconds, curlCode != 0 ? ", libcurl error " : "", curlCode,
                   curlCode != 0 ? ": " : "", curlCode != 0 ? transferErrorText(curlCode) : "");
}

namespace {

void logAttempt(const LogLine* log, CURL* h, const char* method, const std::string& url, const ProxyRoute& route,
                CURLcode result) {
  if (log == nullptr || !*log) return;
  long status = 0;
  curl_off_t bytes = 0;
  curl_off_t microseconds = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_getinfo(h, CURLINFO_SIZE_DOWNLOAD_T, &bytes);
  curl_easy_getinfo(h, CURLINFO_TOTAL_TIME_T, &microseconds);
  (*log)(transferLine(method, url, route, status, bytes, static_cast<double>(microseconds) / 1e6, result));
}

}  // namespace

bool prepareTransfers() {
  static const CurlGlobal global;
  return global.result == CURLE_OK;
}

int sendRequest(HttpRequest request) {
  ScopedCurl curl(newEasyHandle());
  if (!curl) {
    std::printf("curl_wasy_perform error = %s", curl_easy_strerror(CURLE_FAILED_INIT));
    return CURLE_FAILED_INIT;
  }
  CURL* h = curl.get();
  const std::vector<ProxyRoute> routes = proxyRoutesFor(request.url);
  setUpTransfer(h, Transfer{request.url, request.caBundle, request.timeoutSeconds}, routes.front());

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
    applyRoute(h, request.url, routes[next]);
    result = curl_easy_perform(h);
    logAttempt(request.log, h, method, request.url, routes[next], result);
  }
  if (result != CURLE_OK) std::printf("curl_wasy_perform error = %s", curl_easy_strerror(result));
  return result;
}

namespace {

CURLcode performDownload(const std::string& url, const DownloadSink& sink, const DownloadProgress& progress,
                         const LogLine& log) {
  const ScopedCurl curl(newEasyHandle());
  CURL* h = curl.get();
  if (h == nullptr) return CURLE_FAILED_INIT;
  Download download{sink, progress};
  const ProxyRoute route = proxyRoutesFor(url).front();
  setUpTransfer(h, Transfer{url, std::string(), 0, true}, route);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, writeToSink);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &download);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, reportProgress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &download);
  CURLcode result = curl_easy_perform(h);
  // What arrived before a failure is the caller's too.
  if (!download.flush() && result == CURLE_OK) result = CURLE_WRITE_ERROR;
  logAttempt(&log, h, "GET", url, route, result);
  return result;
}

Result finishDownload(CURLcode result) {
  if (result == CURLE_OK) return Result::success();
  const char* text = curl_easy_strerror(result);
  std::fprintf(stderr, "curl_easy_perform() failed: %s\n", text);
  return Result::failure(ErrorCode::kTransferFailed, text, ErrorSource::kCurl, result);
}

}  // namespace

const char* transferErrorText(int code) { return curl_easy_strerror(static_cast<CURLcode>(code)); }

Result downloadFile(const std::string& url, const DownloadSink& sink, const DownloadProgress& progress,
                    const LogLine& log) {
  return finishDownload(performDownload(url, sink, progress, log));
}

Result downloadFile(const std::string& url, const std::string& path, const DownloadProgress& progress,
                    const LogLine& log) {
  CURLcode result = CURLE_FAILED_INIT;
  {
    // Opened on the first chunk, so that a transfer failing before any body
    // leaves nothing behind.
    ScopedFile file;
    const DownloadSink toFile = [&](const char* data, size_t size) {
      if (!file) file.reset(std::fopen(path.c_str(), "wb"));
      return file && std::fwrite(data, 1, size, file.get()) == size;
    };
    result = performDownload(url, toFile, progress, log);
  }
  return finishDownload(result);
}

void setDownloadStallSecondsForTesting(int seconds) { stallSecondsForTesting.store(seconds); }
