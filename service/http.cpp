#include "service/http.h"

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "base/scoped.h"
#include "base/settings.h"

namespace {

using ScopedCurl = Scoped<PointerTraits<CURL, curl_easy_cleanup>>;
using ScopedHeaderList = Scoped<PointerTraits<curl_slist, curl_slist_free_all>>;

// libcurl must be initialised before any thread exists; a static object does
// that before WinMain and undoes it at exit.
struct CurlGlobal {
  CurlGlobal() { curl_global_init(CURL_GLOBAL_ALL); }
  ~CurlGlobal() { curl_global_cleanup(); }
  CurlGlobal(const CurlGlobal&) = delete;
  CurlGlobal& operator=(const CurlGlobal&) = delete;
};
const CurlGlobal curlGlobal;

constexpr long kDefaultStallSeconds = 60;
std::atomic<int> stallSecondsForTesting{0};

// Under Wine every receive has a fixed cost; a large buffer makes downloads
// about eight times faster there and costs nothing on Windows.
constexpr long kDownloadBufferSize = 512 * 1024;

void applyTlsOptions(CURL* curl, const std::string& caBundle) {
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  // Test builds hand every transfer the stand-in's CA: Schannel under Wine
  // verifies nothing without one.
  const char* caFile = !caBundle.empty() ? caBundle.c_str() : settings::testCaFile;
  if (*caFile != '\0') curl_easy_setopt(curl, CURLOPT_CAINFO, caFile);
  // A TLS-inspecting proxy or an unreachable revocation server must not fail
  // every install; a revoked certificate still does.
  curl_easy_setopt(curl, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
}

void followRedirects(CURL* curl) {
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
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

// The write target of a download: the file is opened on the first chunk so
// that a transfer failing before any body leaves nothing behind.
struct FileDownload {
  ScopedCurl handle;
  const std::string& path;
  ScopedFile file;
  const DownloadProgress& progress;
};

size_t writeToFile(char* chunk, size_t size, size_t count, void* userdata) {
  auto* download = static_cast<FileDownload*>(userdata);
  if (!download->file) {
    download->file.reset(std::fopen(download->path.c_str(), "wb"));
    if (!download->file) return static_cast<size_t>(-1);  // libcurl's write error
  }
  return std::fwrite(chunk, size, count, download->file.get());
}

int reportProgress(void* userdata, curl_off_t total, curl_off_t downloaded, curl_off_t, curl_off_t) {
  const auto* download = static_cast<FileDownload*>(userdata);
  if (!download->progress) return 0;
  int32_t percent = -1;
  if (total > 0 && downloaded > 0) {
    percent = static_cast<int32_t>(static_cast<double>(downloaded) * 100.0 / static_cast<double>(total));
  }
  // Any non-zero answer makes libcurl abort the transfer.
  return download->progress(percent) ? 0 : 1;
}

}  // namespace

int sendRequest(HttpRequest request) {
  ScopedCurl curl(curl_easy_init());
  if (!curl) {
    std::printf("curl_wasy_perform error = %s", curl_easy_strerror(CURLE_FAILED_INIT));
    return CURLE_FAILED_INIT;
  }
  CURL* h = curl.get();
  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());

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

  followRedirects(h);
  curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collectResponse);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, request.response);
  applyTlsOptions(h, request.caBundle);
  if (request.timeoutSeconds > 0) {
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, static_cast<long>(request.timeoutSeconds));
    curl_easy_setopt(h, CURLOPT_TIMEOUT, static_cast<long>(request.timeoutSeconds));
  }
  if (!request.cookieFile.empty()) curl_easy_setopt(h, CURLOPT_COOKIEFILE, request.cookieFile.c_str());

  const CURLcode result = curl_easy_perform(h);
  if (result != CURLE_OK) std::printf("curl_wasy_perform error = %s", curl_easy_strerror(result));
  return result;
}

int downloadFile(const std::string& url, const std::string& path, std::string& error,
                 const DownloadProgress& progress) {
  CURLcode result = CURLE_FAILED_INIT;
  {
    FileDownload download{ScopedCurl(curl_easy_init()), path, ScopedFile(), progress};
    if (CURL* h = download.handle.get()) {
      curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, writeToFile);
      curl_easy_setopt(h, CURLOPT_WRITEDATA, &download);
      followRedirects(h);
      // The package address is checked to be https; a redirect must not
      // quietly move the download to plain http.
      curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
      applyTlsOptions(h, std::string());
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
      curl_easy_setopt(h, CURLOPT_BUFFERSIZE, kDownloadBufferSize);
      curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
      curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, reportProgress);
      curl_easy_setopt(h, CURLOPT_XFERINFODATA, &download);
      curl_easy_setopt(h, CURLOPT_URL, url.c_str());
      result = curl_easy_perform(h);
    }
    // The handle and the file close here, before the pause.
  }
  int status = 0;
  if (result != CURLE_OK) {
    error = curl_easy_strerror(result);
    std::fprintf(stderr, "curl_easy_perform() failed: %s\n", error.c_str());
    status = -1;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  return status;
}

void setDownloadStallSecondsForTesting(int seconds) { stallSecondsForTesting.store(seconds); }
