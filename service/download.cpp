#include "service/download.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <thread>
#include <utility>

#include "base/formatted.h"
#include "base/scoped.h"
#include "service/http.h"
#include "service/resume.h"
#include "service/service_texts.h"
#include "service/transfer.h"
#include "service/version_check.h"

namespace {


// Under Wine every receive has a fixed cost; a large buffer makes downloads
// about eight times faster there and costs nothing on Windows.
constexpr size_t kDownloadBufferSize = 512 * 1024;

// How often a wait between tries asks whether to go on.
constexpr auto kWaitSlice = std::chrono::milliseconds(50);

void setUpDownload(CURL* h, const DownloadOptions& options) {
  // The package address is checked to be https; a redirect must not
  // quietly move the download to plain http.
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxDownloadRedirects);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, 3000L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(h, CURLOPT_TCP_KEEPIDLE, 120L);
  curl_easy_setopt(h, CURLOPT_TCP_KEEPINTVL, 60L);
  // There is no overall limit (packages are large and lines slow), so a
  // server that stops sending must be given up on, or the install and
  // the window that waits for it hang for good.
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.stallSeconds));
  curl_easy_setopt(h, CURLOPT_BUFFERSIZE, static_cast<long>(kDownloadBufferSize));
}

// One download across its tries: where the body goes, who is told how far
// it got, and what the tries so far found.
// Schannel hands a body over one TLS record (16 KB) at a time, and every
// write has a fixed cost (under Wine a third of a download's CPU went to
// writing 16 KB pieces): the sink is given the body in pieces of up to
// kDownloadBufferSize instead, and whatever is gathered when a try ends,
// however it ends. The first piece goes at once: a sink that cannot take
// anything (a file that cannot be made) stops the transfer on its first
// bytes, not after the stall limit.
struct Download {
  Download(CURL* h, const DownloadSink& s, const DownloadProgress& p, const DownloadOptions& o, std::string hosts)
      : handle(h), sink(s), progress(p), options(o), redirectHosts(std::move(hosts)) {}

  CURL* handle;
  const DownloadSink& sink;
  const DownloadProgress& progress;
  const DownloadOptions& options;
  const std::string redirectHosts;
  std::string refusedRedirect;  // where a redirect would have led
  DownloadResume resume;
  AnswerHead head;               // of the answer arriving now
  BodyUse use = BodyUse::kNone;  // what this try's answer is to the file
  bool sinkFailed = false;
  std::unique_ptr<char[]> gathered{new (std::nothrow) char[kDownloadBufferSize]};  // null: none
  size_t gatheredBytes = 0;
  bool started = false;

  void startTry() {
    head = AnswerHead{};
    use = BodyUse::kNone;
  }

  // Decides, once a try, what its answer is to the file; true when its
  // body is to be taken.
  bool decide() {
    if (use == BodyUse::kNone) {
      const bool anyHeld = resume.held() > 0;
      use = resume.accept(head);
      if ((use == BodyUse::kWhole || use == BodyUse::kMismatch) && anyHeld && !(sink.restart && sink.restart())) {
        sinkFailed = true;
      }
      if (!sinkFailed && (use == BodyUse::kAppend || use == BodyUse::kWhole) && options.identified) {
        options.identified(resume.etag(), resume.lastModified(), resume.fileSize());
      }
    }
    return !sinkFailed && (use == BodyUse::kAppend || use == BodyUse::kWhole);
  }

  bool take(const char* data, size_t size) {
    if (!decide()) return false;
    if (!pass(data, size)) {
      sinkFailed = true;
      return false;
    }
    resume.took(size);
    return true;
  }

  bool pass(const char* data, size_t size) {
    if (!started || gathered == nullptr || size >= kDownloadBufferSize) {
      started = true;
      return flush() && sink.write(data, size);
    }
    if (gatheredBytes + size > kDownloadBufferSize && !flush()) return false;
    std::memcpy(gathered.get() + gatheredBytes, data, size);
    gatheredBytes += size;
    return true;
  }
  bool flush() {
    const size_t bytes = gatheredBytes;
    gatheredBytes = 0;
    return bytes == 0 || sink.write(gathered.get(), bytes);
  }
};

// A redirect is judged before libcurl follows it: one that leads off the
// package hosts is never asked for.
size_t takeHeader(char* line, size_t size, size_t count, void* userdata) {
  auto* download = static_cast<Download*>(userdata);
  AnswerHead& head = download->head;
  const bool hadLocation = !head.location.empty();
  head.take({line, size * count});
  if (hadLocation || head.location.empty() || head.status < 300 || head.status > 399) return size * count;
  char* from = nullptr;
  curl_easy_getinfo(download->handle, CURLINFO_EFFECTIVE_URL, &from);
  const std::string target = redirectTarget(from, head.location);
  if (isOnPackageHost(target, download->redirectHosts)) return size * count;
  download->refusedRedirect = target.empty() ? head.location : target;
  return 0;
}

size_t takeBody(char* chunk, size_t size, size_t count, void* userdata) {
  auto* download = static_cast<Download*>(userdata);
  const size_t bytes = size * count;
  // Anything but the whole chunk is libcurl's write error.
  return bytes == 0 || download->take(chunk, bytes) ? bytes : 0;
}

int32_t percentOf(const DownloadResume& resume) {
  if (resume.size() <= 0 || resume.held() <= 0) return -1;
  return static_cast<int32_t>(std::min<int64_t>(100, resume.held() * 100 / resume.size()));
}

int reportProgress(void* userdata, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto* download = static_cast<Download*>(userdata);
  if (!download->progress) return 0;
  // Any non-zero answer makes libcurl abort the transfer.
  return download->progress(percentOf(download->resume)) ? 0 : 1;
}

// False when told to stop meanwhile.
bool waitBeforeRetry(int seconds, const Download& download, int longestWaitMs) {
  auto wait = std::chrono::milliseconds(seconds * 1000);
  if (longestWaitMs >= 0) wait = std::min(wait, std::chrono::milliseconds(longestWaitMs));
  const auto end = std::chrono::steady_clock::now() + wait;
  for (;;) {
    if (download.progress && !download.progress(percentOf(download.resume))) return false;
    const auto now = std::chrono::steady_clock::now();
    if (now >= end) return true;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(kWaitSlice, end - now));
  }
}

// What the log's line of a try adds to the transfer's own.
std::string tryNote(int64_t from, TryNext next, const DownloadResume& resume, BodyUse use) {
  std::string note = from > 0 ? formatted(", from byte %lld", static_cast<long long>(from)) : std::string();
  switch (next) {
    case TryNext::kDone: break;
    case TryNext::kRetry:
      note += formatted("; broken (%d of %d in a row), next try in %d s", resume.failures(), kDownloadTries,
                        resume.waitSeconds());
      break;
    case TryNext::kStartOver: note += "; not the rest of the file, starting over"; break;
    case TryNext::kStop:
      if (use == BodyUse::kNotThePart) {
        note += "; not the part asked for of the same file";
      } else if (resume.startOvers() > kStartOvers) {
        note += formatted("; started over %d times, given up", kStartOvers);
      } else if (resume.failures() >= kDownloadTries) {
        note += formatted("; given up after %d tries", kDownloadTries);
      }
      break;
  }
  return note;
}

CURLcode performDownload(const std::string& url, const DownloadSink& sink, const DownloadProgress& progress,
                         const LogLine& log, const DownloadOptions& options) {
  const ScopedCurl curl(newEasyHandle());
  CURL* h = curl.get();
  if (h == nullptr) return CURLE_FAILED_INIT;
  Download download(h, sink, progress, options,
                    options.redirectHosts.empty() ? packageHosts() : options.redirectHosts);
  if (options.part.last >= 0) download.resume.wantPart(options.part.first, options.part.last);
  if (options.kept.held > 0 || options.part.last >= 0) {
    download.resume.continueFrom(options.kept.held, options.kept.size, options.kept.etag, options.kept.lastModified);
  }
  const ProxyRoutes chosen = options.routesForTesting ? *options.routesForTesting : proxyRoutesFor(url);
  const ProxyRoute route = chosen.routes.front();
  setUpTransfer(h, url, std::string(), route, chosen.logon);
  setUpDownload(h, options);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, takeHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &download);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, takeBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &download);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, reportProgress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &download);

  ScopedHeaderList condition;
  for (;;) {
    // The rest of the file (or of the part) held, if it can be named; else
    // all of it.
    const int64_t from = download.resume.resumeAt();
    const std::string range = download.resume.range();
    const bool named = !range.empty() && !download.resume.condition().empty();
    condition.reset(named ? curl_slist_append(nullptr, ("If-Range: " + download.resume.condition()).c_str())
                          : nullptr);
    curl_easy_setopt(h, CURLOPT_RANGE, range.empty() ? nullptr : range.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, condition.get());

    download.startTry();
    CURLcode result = curl_easy_perform(h);
    // What arrived before a failure is the caller's too.
    if (!download.flush()) download.sinkFailed = true;
    // An answer without a body (an empty file, a refused range) is decided
    // on at its end.
    if (result == CURLE_OK) download.decide();
    if (!download.refusedRedirect.empty()) {
      result = CURLE_UNSUPPORTED_PROTOCOL;
      logAttempt(&log, h, "GET", url, route, result,
                 "; redirected to " + networkText(withoutUserInfo(download.refusedRedirect)) +
                     ", not a package host: not followed");
      return result;
    }
    if (download.sinkFailed || result == CURLE_ABORTED_BY_CALLBACK) {
      if (download.sinkFailed) result = CURLE_WRITE_ERROR;
      logAttempt(&log, h, "GET", url, route, result, tryNote(from, TryNext::kStop, download.resume, download.use));
      return result;
    }
    const TryNext next = download.resume.afterTry(result, download.use, download.head);
    logAttempt(&log, h, "GET", url, route, result, tryNote(from, next, download.resume, download.use));
    switch (next) {
      case TryNext::kDone: return CURLE_OK;
      case TryNext::kStop: return static_cast<CURLcode>(download.resume.stopCode());
      case TryNext::kStartOver: break;
      case TryNext::kRetry:
        if (!waitBeforeRetry(download.resume.waitSeconds(), download, options.longestWaitMs)) {
          return CURLE_ABORTED_BY_CALLBACK;
        }
        break;
    }
  }
}

Result finishDownload(CURLcode result) {
  if (result == CURLE_OK) return Result::success();
  const char* text = curl_easy_strerror(result);
  std::fputs(formatted(kDownloadFailureFormat, text).c_str(), stderr);
  return Result::failure(ErrorCode::kTransferFailed, text, ErrorSource::kCurl, result);
}

}  // namespace

Result downloadFile(const std::string& url, const DownloadSink& sink, const DownloadProgress& progress,
                    const LogLine& log, const DownloadOptions& options) {
  return finishDownload(performDownload(url, sink, progress, log, options));
}
