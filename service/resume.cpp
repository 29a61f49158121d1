#include "service/resume.h"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <ctime>

#include "base/ascii.h"

namespace {

std::string_view trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// A whole non-negative decimal number, or -1.
int64_t number(std::string_view text) {
  int64_t value = -1;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && value >= 0 ? value : -1;
}

bool startsWithIgnoreCase(std::string_view text, std::string_view start) {
  return text.size() >= start.size() && equalsIgnoreCase(text.substr(0, start.size()), start);
}

// "bytes first-last/total", total possibly "*".
void takeContentRange(AnswerHead& head, std::string_view value) {
  if (!startsWithIgnoreCase(value, "bytes ")) return;
  value = trimmed(value.substr(6));
  const size_t dash = value.find('-');
  const size_t slash = value.find('/');
  if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash) return;
  const int64_t first = number(value.substr(0, dash));
  const int64_t last = number(value.substr(dash + 1, slash - dash - 1));
  if (first < 0 || last < first) return;
  head.rangeFirst = first;
  head.rangeLast = last;
  head.rangeTotal = number(value.substr(slash + 1));
}

// Seconds, or a date counted from now; a date gone by is no wait.
int retryAfter(std::string_view value) {
  const int64_t seconds = number(value);
  if (seconds >= 0) return static_cast<int>(std::min<int64_t>(seconds, kRetryAfterLimitSeconds));
  const std::string date(value);
  const time_t when = curl_getdate(date.c_str(), nullptr);
  if (when == -1) return -1;
  const double ahead = std::difftime(when, std::time(nullptr));
  return static_cast<int>(std::clamp(ahead, 0.0, static_cast<double>(kRetryAfterLimitSeconds)));
}

// Once the line has carried part of the file, these say it broke or went
// away for a while (the Wi-Fi dropped): worth another try. Before the first
// byte they are the fallback address's business, as they always were.
bool lineBroke(int code) {
  switch (static_cast<CURLcode>(code)) {
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
      return true;
    default:
      return false;
  }
}

bool serverTrouble(long status) { return status >= 500 || status == 429; }

}  // namespace

void AnswerHead::take(std::string_view line) {
  line = trimmed(line);
  if (startsWithIgnoreCase(line, "HTTP/")) {
    *this = AnswerHead{};
    const size_t space = line.find(' ');
    if (space != std::string_view::npos) {
      status = static_cast<long>(std::max<int64_t>(0, number(line.substr(space + 1, 3))));
    }
    return;
  }
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos) return;
  const std::string_view name = trimmed(line.substr(0, colon));
  const std::string_view value = trimmed(line.substr(colon + 1));
  if (equalsIgnoreCase(name, "ETag")) {
    // If-Range takes strong tags only.
    etag = startsWithIgnoreCase(value, "W/") ? std::string() : std::string(value);
  } else if (equalsIgnoreCase(name, "Last-Modified")) {
    lastModified = std::string(value);
  } else if (equalsIgnoreCase(name, "Content-Length")) {
    contentLength = number(value);
  } else if (equalsIgnoreCase(name, "Content-Range")) {
    takeContentRange(*this, value);
  } else if (equalsIgnoreCase(name, "Retry-After")) {
    retryAfterSeconds = retryAfter(value);
  } else if (equalsIgnoreCase(name, "Location")) {
    location = std::string(value);
  }
}

std::string DownloadResume::range() const {
  if (part_ && first_ < 0) return "-" + std::to_string(last_);
  if (part_) return std::to_string(first_ + held_) + "-" + std::to_string(last_);
  const int64_t at = resumeAt();
  return at > 0 ? std::to_string(at) + "-" : std::string();
}

BodyUse DownloadResume::acceptPart(const AnswerHead& head) {
  // The same file: the validators it was asked for under, when there were
  // any, and the size it had.
  const bool sameFile = head.status == 206 && head.rangeTotal >= 0 && (total_ < 0 || head.rangeTotal == total_) &&
                        (etag_.empty() ? lastModified_.empty() || head.lastModified == lastModified_
                                       : head.etag == etag_);
  if (!sameFile) return BodyUse::kNotThePart;
  if (first_ < 0) {
    // The last bytes, as many as the file has.
    if (head.rangeLast != head.rangeTotal - 1 || head.rangeFirst != std::max<int64_t>(0, head.rangeTotal - last_)) {
      return BodyUse::kNotThePart;
    }
    first_ = head.rangeFirst;
    last_ = head.rangeLast;
    size_ = last_ - first_ + 1;
  } else if (head.rangeFirst != first_ + held_ || head.rangeLast != last_) {
    return BodyUse::kNotThePart;
  }
  total_ = head.rangeTotal;
  if (etag_.empty() && lastModified_.empty()) {
    etag_ = head.etag;
    lastModified_ = head.lastModified;
  }
  return BodyUse::kAppend;
}

BodyUse DownloadResume::accept(const AnswerHead& head) {
  if (serverTrouble(head.status)) return BodyUse::kNotTheFile;
  if (part_) return acceptPart(head);
  const int64_t at = resumeAt();
  if (at > 0) {
    if (head.status == 206) {
      // The rest of the same file: from where it stops, as large as it was.
      const bool sameFile = head.etag.empty() || etag_.empty() || head.etag == etag_;
      const bool sameSize = size_ < 0 || head.rangeTotal < 0 || head.rangeTotal == size_;
      if (head.rangeFirst == at && sameFile && sameSize) {
        if (size_ < 0 && head.rangeTotal >= 0) size_ = head.rangeTotal;
        return BodyUse::kAppend;
      }
      dropHeld();
      return BodyUse::kMismatch;
    }
    if (head.status != 200) {
      dropHeld();
      return BodyUse::kMismatch;
    }
  }
  // The whole of a file (or whatever page stands in its place, which the
  // package check judges later): it is what is continued from here on.
  dropHeld();
  etag_ = head.etag;
  lastModified_ = head.lastModified;
  size_ = head.status == 206 ? head.rangeTotal : head.contentLength;
  return BodyUse::kWhole;
}

TryNext DownloadResume::afterTry(int code, BodyUse use, const AnswerHead& head) {
  const bool tooManyStartOvers = startOvers_ > kStartOvers;
  if (use == BodyUse::kMismatch && !tooManyStartOvers) return TryNext::kStartOver;
  if (use == BodyUse::kMismatch || use == BodyUse::kNotThePart) {
    stopCode_ = CURLE_RANGE_ERROR;
    return TryNext::kStop;
  }
  // An answer without a body can be the server's trouble too.
  const bool trouble = use == BodyUse::kNotTheFile || (use == BodyUse::kNone && serverTrouble(head.status));
  const bool shortBody = code == CURLE_OK && !trouble && size_ >= 0 && held_ < size_;
  if (code == CURLE_OK && !trouble && !shortBody) return TryNext::kDone;
  if (tooManyStartOvers) {
    stopCode_ = CURLE_RANGE_ERROR;
    return TryNext::kStop;
  }
  // A server in trouble says so and is waited for; any other failure
  // before the first byte is as final as it always was. A refusal (a
  // proxy's 407 to the tunnel, say) is no broken line.
  const bool everHeld = furthest_ > 0 || held_ > 0;
  const bool refused = head.status >= 400 && head.status < 500 && !trouble;
  const bool broke = trouble || shortBody || (everHeld && !refused && lineBroke(code));
  if (!broke) {
    stopCode_ = code;
    return TryNext::kStop;
  }
  if (held_ >= furthest_ + kLeastNewBytes) {
    furthest_ = held_;
    failures_ = 1;
  } else {
    furthest_ = std::max(furthest_, held_);
    ++failures_;
  }
  if (failures_ >= kDownloadTries) {
    stopCode_ = trouble ? CURLE_HTTP_RETURNED_ERROR : shortBody ? CURLE_PARTIAL_FILE : code;
    return TryNext::kStop;
  }
  wait_ = head.retryAfterSeconds >= 0 && trouble ? head.retryAfterSeconds : kRetryWaitSeconds[failures_ - 1];
  return TryNext::kRetry;
}

void DownloadResume::dropHeld() {
  if (held_ > 0) ++startOvers_;
  held_ = 0;
  size_ = -1;
  etag_.clear();
  lastModified_.clear();
}
