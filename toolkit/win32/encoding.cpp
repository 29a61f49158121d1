#include "toolkit/win32/encoding.h"

#include <climits>

std::wstring utf8ToWide(std::string_view text) {
  if (text.empty() || text.size() > INT_MAX) return {};
  const int length = static_cast<int>(text.size());
  const int needed = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
  if (needed <= 0) return {};
  std::wstring wide(static_cast<size_t>(needed), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), length, wide.data(), needed);
  return wide;
}

std::string wideToUtf8(std::wstring_view text) {
  if (text.empty() || text.size() > INT_MAX) return {};
  const int length = static_cast<int>(text.size());
  const int needed = WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return {};
  std::string narrow(static_cast<size_t>(needed), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), length, narrow.data(), needed, nullptr, nullptr);
  return narrow;
}

std::string ansiToUtf8(std::string_view ansi) {
  if (ansi.empty() || ansi.size() > INT_MAX) return {};
  const int length = static_cast<int>(ansi.size());
  const int needed = MultiByteToWideChar(CP_ACP, 0, ansi.data(), length, nullptr, 0);
  if (needed <= 0) return {};
  std::wstring wide(static_cast<size_t>(needed), L'\0');
  MultiByteToWideChar(CP_ACP, 0, ansi.data(), length, wide.data(), needed);
  return wideToUtf8(wide);
}

bool utf8ToAnsi(std::string_view text, std::string& ansi) {
  ansi.clear();
  if (text.empty()) return true;
  if (text.size() > INT_MAX) return false;
  const int length = static_cast<int>(text.size());
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0) <= 0) return false;
  // A system whose ANSI code page is UTF-8 takes the text as it is (and
  // refuses the lossy flag for that code page).
  if (GetACP() == CP_UTF8) {
    ansi = std::string(text);
    return true;
  }
  const std::wstring wide = utf8ToWide(text);
  const int units = static_cast<int>(wide.size());
  BOOL lossy = FALSE;
  const int needed =
      WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), units, nullptr, 0, nullptr, &lossy);
  if (needed <= 0 || lossy) return false;
  std::string out(static_cast<size_t>(needed), '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), units, out.data(), needed, nullptr, &lossy);
  if (lossy) return false;
  ansi = std::move(out);
  return true;
}

uint32_t AnsiCharReader::decode(const char* bytes, int length) const {
  wchar_t wide[2] = {};
  const int units = MultiByteToWideChar(codePage_, MB_ERR_INVALID_CHARS, bytes, length, wide, 2);
  if (units == 1) return wide[0];
  if (units == 2 && wide[0] >= 0xD800 && wide[0] < 0xDC00 && wide[1] >= 0xDC00 && wide[1] < 0xE000) {
    return 0x10000 + ((static_cast<uint32_t>(wide[0]) - 0xD800) << 10) + (wide[1] - 0xDC00);
  }
  return 0;
}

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
