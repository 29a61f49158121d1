/*
 * Turns the record of a kept package download into text and back, and judges whether a run may
 * continue from the bytes it describes. Writer and reader share one fixed line order, which the
 * reader checks by position, giving nothing at the first mismatch. Its result, present or not, is
 * what the judgement takes, along with the byte count, address, version and time the caller
 * supplies.
 */
#include "install/kept_download.h"

#include <charconv>
#include <vector>

namespace {

constexpr std::string_view kFirstLine = "korvane download 1";

// The whole text must be one decimal number that fits int64_t: "12x", "+5" and an empty text fail,
// while "-1" passes, so callers that need no negatives test for them.
bool number(std::string_view text, int64_t& value) {
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, value);
  return error == std::errc() && at == end && !text.empty();
}

// "<held> <first>-<last> ...": at least one range, each after the one
// before it, as many bytes in them as held at least.
bool readRanges(std::string_view text, KeptDownload& kept) {
  // For "5 0-9 20-29" the count is 5 and the ranges hold 20 bytes, so the line passes; with 21 in
  // front it fails.
  size_t space = text.find(' ');
  if (space == std::string_view::npos || !number(text.substr(0, space), kept.rangesHeld) || kept.rangesHeld < 0) {
    return false;
  }
  uint64_t bytes = 0;
  while (space != std::string_view::npos) {
    text.remove_prefix(space + 1);
    space = text.find(' ');
    const std::string_view item = text.substr(0, space);
    const size_t dash = item.find('-');
    int64_t first = 0;
    int64_t last = 0;
    // The first dash splits the item, so a negative start leaves an empty number and fails. A
    // start must exceed the previous last: after 0-9, 10-19 passes and 9-19 does not.
    if (dash == std::string_view::npos || !number(item.substr(0, dash), first) ||
        !number(item.substr(dash + 1), last) || last < first ||
        (!kept.ranges.empty() && static_cast<uint64_t>(first) <= kept.ranges.back().last)) {
      return false;
    }
    kept.ranges.push_back({static_cast<uint64_t>(first), static_cast<uint64_t>(last)});
    bytes += static_cast<uint64_t>(last - first + 1);
  }
  return bytes >= static_cast<uint64_t>(kept.rangesHeld);
}

}  // namespace

std::string keptDownloadText(const KeptDownload& kept) {
  std::string text = std::string(kFirstLine) + "\n";
  text += "address " + kept.address + "\n";
  text += "version " + kept.version + "\n";
  text += "etag " + kept.etag + "\n";
  text += "last-modified " + kept.lastModified + "\n";
  text += "size " + std::to_string(kept.size) + "\n";
  text += "saved " + std::to_string(kept.savedAt) + "\n";
  // Without ranges the count is not written either, and reading back leaves it at its default of
  // 0.
  if (!kept.ranges.empty()) {
    text += "ranges " + std::to_string(kept.rangesHeld);
    for (const ByteRange& range : kept.ranges) text += " " + std::to_string(range.first) + "-" + std::to_string(range.last);
    text += "\n";
  }
  return text;
}

std::optional<KeptDownload> readKeptDownload(std::string_view text) {
  const char* const names[] = {"address", "version", "etag", "last-modified", "size", "saved", "ranges"};
  constexpr size_t kRequired = 6;
  std::vector<std::string_view> values;
  size_t start = 0;
  size_t line = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    if (end == std::string_view::npos) return std::nullopt;  // the last line cut
    const std::string_view content = text.substr(start, end - start);
    if (line == 0) {
      if (content != kFirstLine) return std::nullopt;
    } else {
      if (line > std::size(names)) return std::nullopt;
      const std::string_view name = names[line - 1];
      // An empty value still needs its space: "etag " passes, "etag" does not. The length is
      // tested before the character after the name is read.
      if (content.substr(0, name.size()) != name || content.size() < name.size() + 1 || content[name.size()] != ' ') {
        return std::nullopt;
      }
      values.push_back(content.substr(name.size() + 1));
    }
    start = end + 1;
    ++line;
  }
  if (values.size() < kRequired) return std::nullopt;
  KeptDownload kept;
  kept.address = std::string(values[0]);
  kept.version = std::string(values[1]);
  kept.etag = std::string(values[2]);
  kept.lastModified = std::string(values[3]);
  if (!number(values[4], kept.size) || !number(values[5], kept.savedAt)) return std::nullopt;
  if (values.size() > kRequired && !readRanges(values[kRequired], kept)) return std::nullopt;
  if (kept.address.empty() || (kept.etag.empty() && kept.lastModified.empty())) return std::nullopt;
  for (const char c : kept.address + kept.version + kept.etag + kept.lastModified) {
    if (c == '\r' || c == '\0') return std::nullopt;
  }
  return kept;
}

KeptVerdict judgeKeptDownload(const std::optional<KeptDownload>& kept, int64_t held, const std::string& address,
                              const std::string& version, int64_t now) {
  if (!kept || held <= 0) return KeptVerdict::kNone;
  if (version.empty() || kept->address != address || kept->version != version) return KeptVerdict::kAnotherRelease;
  // Ruling out a date ahead first keeps the age from being negative; exactly 604800 seconds still
  // goes on.
  if (kept->savedAt > now || now - kept->savedAt > kKeptDownloadSeconds) return KeptVerdict::kTooOld;
  // An unknown size (-1) skips this test, and holding exactly the full size goes on.
  if (kept->size >= 0 && held > kept->size) return KeptVerdict::kTooLarge;
  return KeptVerdict::kGoOn;
}

const char* keptVerdictText(KeptVerdict verdict) {
  switch (verdict) {
    case KeptVerdict::kGoOn: return "going on from the bytes kept";
    case KeptVerdict::kNone: return "nothing kept";
    case KeptVerdict::kAnotherRelease: return "kept of another release: starting over";
    case KeptVerdict::kTooOld: return "kept too long: starting over";
    case KeptVerdict::kTooLarge: return "more kept than the package has: starting over";
  }
  return "";
}
