// How a download goes on after its line broke: what an answer means for the
// bytes already held, whether a failed try earns another, and how long to
// wait before it. Portable; the transfer itself is service/download.cpp's.
//
// A try that breaks once part of the file has arrived (the connection
// closed or reset, the stall limit, a TLS error, the server gone), or a body
// short of the size first announced, or a 5xx or 429 answer at any time, is
// followed by another, after a wait, asking for the rest of the file: "Range: bytes=N-" with If-Range naming the file the bytes came
// from (its entity tag, else its date). An answer that does not continue
// that file starts it over from byte 0.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

// Tries of one address in a row that bring nothing new; a try that takes
// the file at least kLeastNewBytes further than it ever was starts the count
// again. A server that trickles a few bytes a try cannot keep us forever.
inline constexpr int kDownloadTries = 8;
inline constexpr int64_t kLeastNewBytes = 64 * 1024;
// Times one address may drop what it sent and start the file over (it
// ignored a range, or answered one with another part): a server that never
// continues what it sent is not asked for ever. The next one stops the
// download with CURLE_RANGE_ERROR.
inline constexpr int kStartOvers = 3;
// The wait after the first, second, ... broken try of such a row.
inline constexpr int kRetryWaitSeconds[kDownloadTries - 1] = {1, 2, 4, 8, 16, 30, 30};
// A server's Retry-After is waited for, up to this.
inline constexpr int kRetryAfterLimitSeconds = 60;

// The head of one answer, as far as resuming goes.
struct AnswerHead {
  long status = 0;            // 0 until a status line arrived
  std::string etag;           // strong ones only: a weak tag cannot ask for a range
  std::string lastModified;
  int64_t contentLength = -1;  // -1: not announced
  int64_t rangeFirst = -1;     // Content-Range "bytes first-last/total"; -1: none, or unreadable
  int64_t rangeLast = -1;
  int64_t rangeTotal = -1;     // -1 also for "/*"
  int retryAfterSeconds = -1;  // -1: not given; a date is counted from now
  std::string location;        // a redirect's, as it came

  // One header line as it arrived (its line end may be there). A status
  // line starts a new head: redirects and a proxy's tunnel answer come
  // before the final answer.
  void take(std::string_view line);
};

// What an answer's body does to the bytes held.
enum class BodyUse {
  kNone,        // no answer was decided on (none arrived, or no body came)
  kAppend,      // the rest of the file held, from where it stops
  kWhole,       // a file from its first byte: whatever is held is dropped
  kNotTheFile,  // a 5xx or 429: the server's trouble, not the file; a broken try
  kMismatch,    // an answer to a range that continues nothing held: start over
  kNotThePart,  // anything but the part asked for, of the same file: no use
};

// What follows a try.
enum class TryNext {
  kDone,       // the whole file is held
  kRetry,      // wait waitSeconds(), then try again
  kStartOver,  // at once, from byte 0
  kStop,       // give up with stopCode()
};

class DownloadResume {
 public:
  // Bytes of the file held, from its first one.
  int64_t held() const { return held_; }
  // The file's size as its answer announced it; -1 when unknown.
  int64_t size() const { return size_; }
  // Where the next request starts: 0 asks for the whole file. Only a file
  // that can be named in If-Range is continued.
  int64_t resumeAt() const {
    if (part_) return first_ < 0 ? 0 : first_ + held_;
    return condition().empty() ? 0 : held_;
  }
  // The next request's Range ("N-", "N-M", "-N"); empty: the whole file.
  std::string range() const;
  // The whole file's size where known: a part's answer says it.
  int64_t fileSize() const { return part_ ? total_ : size_; }
  // The If-Range value for a request that resumes.
  const std::string& condition() const { return etag_.empty() ? lastModified_ : etag_; }
  // The answer's ETag and Last-Modified, as continued.
  const std::string& etag() const { return etag_; }
  const std::string& lastModified() const { return lastModified_; }

  // Goes on from `held` bytes an earlier download kept of a file of `size`
  // (-1: unknown) with these validators.
  void continueFrom(int64_t held, int64_t size, std::string etag, std::string lastModified) {
    held_ = furthest_ = held;
    (part_ ? total_ : size_) = size;
    etag_ = std::move(etag);
    lastModified_ = std::move(lastModified);
  }
  // Only bytes `first` to `last` of the file are wanted (first -1: its last
  // `last` bytes, wherever they start), and only from the file that the
  // validators continueFrom gives name, if it gives any: any other answer
  // is kNotThePart, and the download stops with CURLE_RANGE_ERROR. held()
  // and size() then count the part's bytes. Before continueFrom.
  void wantPart(int64_t first, int64_t last) {
    part_ = true;
    first_ = first;
    last_ = last;
    size_ = first < 0 ? -1 : last - first + 1;
  }
  // The part's first byte in the file; -1 until an answer placed its last
  // bytes.
  int64_t partFirst() const { return part_ ? first_ : 0; }

  // Decides on the final answer of a try, once, before its first body byte
  // is taken (or at its end when it has no body). kWhole and kMismatch
  // drop what is held: the caller empties its copy when held() > 0 before.
  BodyUse accept(const AnswerHead& head);
  // Body bytes taken after kAppend or kWhole.
  void took(size_t bytes) { held_ += static_cast<int64_t>(bytes); }

  // After a try that ended with libcurl's `code`; `head` is its last answer.
  TryNext afterTry(int code, BodyUse use, const AnswerHead& head);
  // Before the next try, after kRetry.
  int waitSeconds() const { return wait_; }
  // The tries of this address so far in the row that brings nothing new.
  int failures() const { return failures_; }
  // How often the bytes held were dropped to start the file over.
  int startOvers() const { return startOvers_; }
  // libcurl's code for a download given up on: the last try's own, or
  // what stands for a server in trouble or a short body.
  int stopCode() const { return stopCode_; }

 private:
  void dropHeld();

  BodyUse acceptPart(const AnswerHead& head);

  int64_t held_ = 0;
  int64_t size_ = -1;
  bool part_ = false;
  int64_t first_ = 0;   // of a part: its bytes in the file
  int64_t last_ = 0;
  int64_t total_ = -1;  // of a part: the whole file's size
  int64_t furthest_ = 0;  // the most bytes ever held
  std::string etag_;
  std::string lastModified_;
  int failures_ = 0;
  int startOvers_ = 0;
  int wait_ = 0;
  int stopCode_ = 0;
};
