/*
 * Turns attribute texts of the layout language into numbers, rectangles, colours, name lists and
 * picture references. Two cursor readers do the work: readInteger moves a byte offset past one
 * number and readPairs past a run of quoted pairs, while the public parsers choose how often they
 * run and where the values go. Malformed text raises no error but yields zeros, saturated values
 * or a shorter list. Only the byte count from parseAttributeList tells a caller that reading
 * stopped early.
 */
#include "toolkit/markup/values.h"

#include <climits>

namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads one integer from `at` as strtol does: on success `at` ends after
// the last digit; without digits it stays where it was, so the caller's
// one-character skip lands on the offending character.
int readInteger(std::string_view text, size_t& at) {
  size_t i = at;
  while (i < text.size() && isBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i >= text.size() || !isDigit(text[i])) return 0;
  int64_t value = 0;
  for (; i < text.size() && isDigit(text[i]); ++i) {
    // Once the value passes INT_MAX, further digits are consumed but no longer added, so the
    // 64-bit value cannot overflow and the cursor still ends behind the number. "99999999999"
    // stops growing at 9999999999 and is then clamped to 2147483647.
    if (value <= INT_MAX) value = value * 10 + (text[i] - '0');
  }
  at = i;
  if (negative) value = -value;
  return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
}

void skipOne(std::string_view text, size_t& at) {
  if (at < text.size()) ++at;
}

// Reads `count` numbers with exactly one character skipped between them.
void readNumbers(std::string_view text, int* numbers, int count) {
  size_t at = 0;
  for (int i = 0; i < count; ++i) {
    // The skip happens whatever the character is. "10,,20,30" gives 10,0,20,30, because the empty
    // place reads 0 without moving, but "10 , 20" gives 10,0: the blank is skipped and the comma
    // stops the second number.
    if (i > 0) skipOne(text, at);
    numbers[i] = readInteger(text, at);
  }
}

}  // namespace

int parseInteger(std::string_view text) {
  size_t at = 0;
  return readInteger(text, at);
}

Point parsePair(std::string_view text) {
  int n[2];
  readNumbers(text, n, 2);
  return {n[0], n[1]};
}

Size parseSize(std::string_view text) {
  int n[2];
  readNumbers(text, n, 2);
  return {n[0], n[1]};
}

Rect parseRect(std::string_view text) {
  int n[4];
  readNumbers(text, n, 4);
  return {n[0], n[1], n[2], n[3]};
}

bool parseBool(std::string_view text) { return text == "true"; }

uint32_t parseColor(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && isBlank(text[i])) ++i;
  if (i < text.size() && text[i] == '#') ++i;
  if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
      i + 2 < text.size() && hexDigit(text[i + 2]) >= 0) {
    i += 2;
  }
  uint64_t value = 0;
  for (; i < text.size() && hexDigit(text[i]) >= 0; ++i) {
    value = value * 16 + static_cast<uint64_t>(hexDigit(text[i]));
    // Testing after each digit keeps the 64-bit value from wrapping, however long the text, and
    // lets leading zeros pass.
    if (value > 0xFFFFFFFFu) return 0xFFFFFFFFu;
  }
  return static_cast<uint32_t>(value);
}

namespace {

// Walks key<eq><quote>value<quote> pairs, one separator character between
// them. Calls take(key, value) for each; returns how many were read, and in
// `end` where reading stopped.
template <typename Take>
int readPairs(std::string_view text, char quote, Take take, size_t* end = nullptr) {
  int count = 0;
  size_t at = 0;
  while (at < text.size()) {
    const size_t eq = text.find('=', at);
    if (eq == std::string_view::npos || eq + 1 >= text.size() || text[eq + 1] != quote) break;
    const size_t close = text.find(quote, eq + 2);
    if (close == std::string_view::npos) break;
    take(text.substr(at, eq - at), text.substr(eq + 2, close - eq - 2));
    ++count;
    // For a="1" b="2" the first pair closes at offset 4 and the next name starts at 6. A second
    // blank would become part of that name. After a failed pair the offset still points at the
    // start of its name, which is what `end` reports.
    at = close + 1;
    skipOne(text, at);
  }
  if (end != nullptr) *end = at;
  return count;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> parseAttributeList(std::string_view text, size_t* read) {
  std::vector<std::pair<std::string, std::string>> pairs;
  readPairs(
      text, '"',
      [&](std::string_view name, std::string_view value) { pairs.emplace_back(std::string(name), std::string(value)); },
      read);
  return pairs;
}

ImageDescriptor parseImageDescriptor(std::string_view text) {
  ImageDescriptor image;
  const int pairs = readPairs(text, '\'', [&](std::string_view key, std::string_view value) {
    if (value.empty()) return;
    if (key == "file") {
      image.file = std::string(value);
    } else if (key == "source") {
      image.source = parseRect(value);
      image.hasSource = true;
    } else if (key == "dest") {
      image.dest = parseRect(value);
      image.hasDest = true;
    } else if (key == "corner") {
      image.corner = parseRect(value);
    }
  });
  // Pairs with an empty value count here too, so file='' leaves the file empty instead of taking
  // the whole text as a name.
  if (pairs == 0) image.file = std::string(text);
  return image;
}
