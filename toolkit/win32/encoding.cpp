#include "toolkit/win32/encoding.h"

#include "base/wide_text.h"

// Returns 0 for bytes that are invalid in the code page.
uint32_t AnsiCharReader::decode(const char* bytes, int length) const {
  wchar_t wide[2] = {};
  const int units = MultiByteToWideChar(codePage_, MB_ERR_INVALID_CHARS, bytes, length, wide, 2);
  if (units == 1) return wide[0];
  if (units == 2 && wide[0] >= 0xD800 && wide[0] < 0xDC00 && wide[1] >= 0xDC00 && wide[1] < 0xE000) {
    // Joins a surrogate pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
    return 0x10000 + ((static_cast<uint32_t>(wide[0]) - 0xD800) << 10) + (wide[1] - 0xDC00);
  }
  return 0;
}

// A 0 result means either that a trail byte is awaited or that nothing could be decoded.
uint32_t AnsiCharReader::feedByte(unsigned char byte) {
  if (lead_ >= 0) {
    const char pair[2] = {static_cast<char>(lead_), static_cast<char>(byte)};
    lead_ = -1;
    // No trail byte after all: the lead byte is lost, this byte is not.
    if (const uint32_t codepoint = decode(pair, 2)) return codepoint;
  }
  if (IsDBCSLeadByteEx(codePage_, byte)) {
    lead_ = byte;
    return 0;
  }
  const char single = static_cast<char>(byte);
  return decode(&single, 1);
}

// Both bytes arrive at once, the lead byte in the high half, so a pending lead byte is dropped.
uint32_t AnsiCharReader::feedImeChar(WPARAM character) {
  lead_ = -1;
  const auto high = static_cast<unsigned char>((character >> 8) & 0xFF);
  const auto low = static_cast<unsigned char>(character & 0xFF);
  if (high != 0) {
    const char pair[2] = {static_cast<char>(high), static_cast<char>(low)};
    return decode(pair, 2);
  }
  const char single = static_cast<char>(low);
  return decode(&single, 1);
}
