// Texts between the toolkit and Windows.
#include <gtest/gtest.h>

#include <vector>

#include "toolkit/win32/encoding.h"

namespace {

TEST(Encoding, Utf8AndUtf16RoundTrip) {
  const struct {
    std::string utf8;
    std::wstring wide;
  } cases[] = {
      {"", L""},
      {"Browse\xE2\x80\xA6", L"Browse\u2026"},
      {"\xE5\x8A\xA0\xE8\xBD\xBD", L"\u52A0\u8F7D"},
      {"\xF0\x9F\x98\x80", L"\U0001F600"},  // a surrogate pair
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8ToWide(c.utf8), c.wide) << c.utf8;
    EXPECT_EQ(toUtf8(c.wide), c.utf8) << c.utf8;
  }
  // Broken input never breaks the output.
  EXPECT_EQ(utf8ToWide("a\xFF" "b"), L"a\uFFFD" L"b");
  EXPECT_EQ(toUtf8(std::wstring(1, wchar_t(0xD800))), "\xEF\xBF\xBD");
}

TEST(Encoding, TypedBytesOfTheCodePageBecomeCharacters) {
  const struct {
    const char* what;
    UINT codePage;
    std::vector<unsigned char> bytes;  // WM_CHAR after WM_CHAR
    std::vector<uint32_t> characters;  // what each completes (0: none yet)
  } cases[] = {
      {"ASCII", 1252, {'a', 'Z'}, {'a', 'Z'}},
      {"Western upper half", 1252, {0xE9, 0x80}, {0xE9, 0x20AC}},
      {"GBK pair", 936, {0xD6, 0xD0}, {0, 0x4E2D}},
      {"GBK pair between ASCII", 936, {'x', 0xB9, 0xFA, 'y'}, {'x', 0, 0x56FD, 'y'}},
      {"GBK lead byte without its trail byte", 936, {0x81, ' ', 'k'}, {0, ' ', 'k'}},
      {"Big5 pair", 950, {0xA4, 0xA4}, {0, 0x4E2D}},
  };
  for (const auto& c : cases) {
    if (!IsValidCodePage(c.codePage)) continue;
    AnsiCharReader reader(c.codePage);
    std::vector<uint32_t> seen;
    for (const unsigned char byte : c.bytes) seen.push_back(reader.feedByte(byte));
    EXPECT_EQ(seen, c.characters) << c.what;
  }
}

TEST(Encoding, ImeCharactersArriveWhole) {
  AnsiCharReader gbk(936);
  EXPECT_EQ(gbk.feedImeChar(0xD6D0), 0x4E2Du);
  EXPECT_EQ(gbk.feedImeChar('q'), uint32_t('q'));
  // A lead byte left over from WM_CHAR does not swallow the next character.
  gbk.feedByte(0xD6);
  EXPECT_EQ(gbk.feedImeChar(0xB9FA), 0x56FDu);
  EXPECT_EQ(gbk.feedByte('a'), uint32_t('a'));
}

}  // namespace
