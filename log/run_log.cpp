/*
 * Turns each text into one time-stamped, cleaned line and hands it to the sink, counting bytes
 * until the limit ends the log. `mutex_` is held for the whole of line(), so lines from several
 * threads neither mix nor pass the limit together.
 */
#include "log/run_log.h"

#include <chrono>
#include <cstdio>

#include "base/formatted.h"
#include "base/utf8.h"

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD
constexpr char kLeftOut[] = "(the log is full: what follows is left out)";

}  // namespace

std::string logSafe(std::string_view text) {
  std::string safe;
  safe.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c < 0x20 || c == 0x7F) {
      char escaped[8];
      formatInto(escaped, sizeof escaped, "\\x%02X", c);
      safe += escaped;
      ++at;
      continue;
    }
    const size_t length = utf8SequenceAt(text, at);
    if (length == 0) {
      safe += kReplacement;
      ++at;
    } else {
      safe.append(text, at, length);
      at += length;
    }
  }
  return safe;
}

RunLog::RunLog(std::unique_ptr<LogSink> sink, Clock clock) : sink_(std::move(sink)), clock_(std::move(clock)) {
  // Without a clock given, time runs from this construction, on a steady clock that changes to the
  // system time do not move.
  if (!clock_) {
    const auto start = std::chrono::steady_clock::now();
    clock_ = [start] {
      return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    };
  }
}

void RunLog::line(std::string_view text) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (!sink_ || full_) return;
  const int64_t ms = clock_();
  char time[32];
  formatInto(time, sizeof time, "%6lld.%03lld ", static_cast<long long>(ms / 1000),
                static_cast<long long>(ms % 1000));
  std::string whole = time + logSafe(hidden_.empty() ? std::string(text) : withUserFoldersHidden(text, hidden_)) + "\r\n";
  // Keeps room for the closing notice, so that it still fits within kLimit.
  if (written_ + whole.size() > kLimit - sizeof kLeftOut - sizeof time - 2) {
    whole = time + std::string(kLeftOut) + "\r\n";
    full_ = true;
  }
  // Bytes of a failed write are not counted, and the next line is tried all the same.
  if (sink_->write(whole)) written_ += whole.size();
}

void RunLog::hideUserFolders(std::vector<UserFolder> folders) {
  const std::lock_guard<std::mutex> lock(mutex_);
  hidden_ = std::move(folders);
}

LogLine RunLog::lineFunction() {
  // The function holds `this`, so it must not be called once the RunLog is gone.
  return [this](std::string_view text) { line(text); };
}
