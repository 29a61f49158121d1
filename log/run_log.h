// The log of one run: UTF-8 text lines, each with the time since the run
// began, written through as they come so that a crash leaves the log whole
// up to it. Portable; where the lines go is the sink's (log/log_file.h on
// Windows). Lower layers never see this class: they take a LogLine.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/log_line.h"
#include "base/user_folders.h"

class LogSink {
 public:
  virtual ~LogSink() = default;
  // Writes and flushes; false when the bytes could not be written.
  virtual bool write(std::string_view bytes) = 0;
};

class RunLog {
 public:
  // Milliseconds since the run began.
  using Clock = std::function<int64_t()>;
  // At most this much is written; the last line says the rest was left out.
  static constexpr size_t kLimit = 4 * 1024 * 1024;

  // No sink: a log that writes nothing (the file could not be made).
  explicit RunLog(std::unique_ptr<LogSink> sink, Clock clock = {});
  RunLog(const RunLog&) = delete;
  RunLog& operator=(const RunLog&) = delete;

  // One line, "   12.345 text", from any thread. A text that is not valid
  // UTF-8 has its stray bytes written as U+FFFD; a line break or another
  // control character inside it is written as \xNN, so one call is one line.
  void line(std::string_view text);
  // The same, for lower layers.
  LogLine lineFunction();
  // From now on the user's own folders are written by their names in every
  // line (withUserFoldersHidden): others may read the log.
  void hideUserFolders(std::vector<UserFolder> folders);

  bool writing() const { return sink_ != nullptr; }
  size_t written() const { return written_; }

 private:
  std::mutex mutex_;
  std::unique_ptr<LogSink> sink_;
  Clock clock_;
  std::vector<UserFolder> hidden_;
  size_t written_ = 0;
  bool full_ = false;
};

// `text` as valid UTF-8, one line: see RunLog::line.
std::string logSafe(std::string_view text);
