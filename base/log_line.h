// How a lower layer tells the run's log something (log/run_log.h): one
// call, one line, UTF-8. May be empty: then nobody listens.
#pragma once

#include <functional>
#include <string>
#include <string_view>

using LogLine = std::function<void(std::string_view text)>;

// At most this much of a text that came from the network (an answer, a
// header, an address it named) goes into a log line: its sender chose every
// byte of it, up to 100 KB.
inline constexpr size_t kNetworkTextLimit = 200;

// `text` cut to kNetworkTextLimit bytes, never inside a UTF-8 sequence, with
// "... (N bytes)" after it when it was cut.
inline std::string networkText(std::string_view text) {
  if (text.size() <= kNetworkTextLimit) return std::string(text);
  size_t cut = kNetworkTextLimit;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return std::string(text.substr(0, cut)) + "... (" + std::to_string(text.size()) + " bytes)";
}
