#include "log/run_log.h"

#include <chrono>
#include <cstdio>

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD
constexpr char kLeftOut[] = "(the log is full: what follows is left out)";

// The length of the UTF-8 sequence at `at`, or 0 when it is not one:
// overlong forms, surrogates and code points past U+10FFFF included.
size_t sequenceAt(std::string_view text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  size_t length = 0;
  uint32_t low = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, low = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, low = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, low = 0x10000;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  uint32_t code = lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(at + i) & 0x3F);
  }
  if (code < low || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

std::string logSafe(std::string_view text) {
  std::string safe;
  safe.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c < 0x20 || c == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      safe += escaped;
      ++at;
      continue;
    }
    const size_t length = sequenceAt(text, at);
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
  std::snprintf(time, sizeof time, "%6lld.%03lld ", static_cast<long long>(ms / 1000),
                static_cast<long long>(ms % 1000));
  std::string whole = time + logSafe(hidden_.empty() ? std::string(text) : withUserFoldersHidden(text, hidden_)) + "\r\n";
  if (written_ + whole.size() > kLimit - sizeof kLeftOut - sizeof time - 2) {
    whole = time + std::string(kLeftOut) + "\r\n";
    full_ = true;
  }
  if (sink_->write(whole)) written_ += whole.size();
}

void RunLog::hideUserFolders(std::vector<UserFolder> folders) {
  const std::lock_guard<std::mutex> lock(mutex_);
  hidden_ = std::move(folders);
}

LogLine RunLog::lineFunction() {
  return [this](std::string_view text) { line(text); };
}
