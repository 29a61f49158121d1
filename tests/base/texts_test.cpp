// The texts base/ keeps one reading of: UTF-8 as the program checks it, a
// network text cut for the log.
#include <gtest/gtest.h>

#include <string>

#include "base/log_line.h"
#include "base/utf8.h"

namespace {

TEST(Utf8, OnlyShortestFormsOfCodePoints) {
  const struct {
    const char* what;
    std::string text;
    bool valid;
  } cases[] = {
      {"ASCII", "Korvane.exe", true},
      {"two bytes", "\xC3\xA9t\xC3\xA9", true},
      {"Greek", "\xCE\xB1\xCE\xB2.txt", true},
      {"three bytes", "\xE6\x97\xA5\xE6\x9C\xAC", true},
      {"four bytes", "\xF0\x9F\x98\x80", true},
      {"the last code point", "\xF4\x8F\xBF\xBF", true},
      {"empty", "", true},
      {"an ANSI byte", "caf\xE9", false},
      {"cut short", "\xE6\x97", false},
      {"overlong slash", "\xC0\xAF", false},
      {"overlong three", "\xE0\x80\xAF", false},
      {"a surrogate", "\xED\xA0\x80", false},
      {"past U+10FFFF", "\xF4\x90\x80\x80", false},
      {"a lone continuation", "\x80", false},
      {"a five-byte form", "\xF8\x88\x80\x80\x80", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isValidUtf8(c.text), c.valid) << c.what;
  EXPECT_EQ(utf8SequenceAt("a\xE6\x97\xA5", 1), 3u);
  EXPECT_EQ(utf8SequenceAt("a\xE6\x97", 1), 0u);
}

TEST(NetworkText, CutsAtTheLimitWithinWholeCharacters) {
  EXPECT_EQ(networkText("short"), "short");
  EXPECT_EQ(networkText(std::string(kNetworkTextLimit, 'a')), std::string(kNetworkTextLimit, 'a'));
  EXPECT_EQ(networkText(std::string(kNetworkTextLimit + 1, 'a')),
            std::string(kNetworkTextLimit, 'a') + "... (201 bytes)");
  // A three-byte character across the limit goes whole.
  const std::string text = std::string(kNetworkTextLimit - 1, 'a') + "\xE6\x97\xA5" + "tail";
  EXPECT_EQ(networkText(text),
            std::string(kNetworkTextLimit - 1, 'a') + "... (" + std::to_string(text.size()) + " bytes)");
}

}  // namespace
