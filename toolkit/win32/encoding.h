// Texts between the toolkit and Windows: the toolkit keeps UTF-8, GDI draws
// UTF-16, and an ANSI window receives its typed characters in the ANSI code
// page.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "base/wide_text.h"

// The conversions themselves are base/wide_text.h's (toUtf8, utf8ToWide).

// Assembles the characters typed into an ANSI window. WM_CHAR brings one
// byte of the code page: a double-byte character comes as its lead byte,
// then its trail byte. WM_IME_CHAR brings a whole character, the lead byte
// in the high byte.
class AnsiCharReader {
 public:
  explicit AnsiCharReader(UINT codePage = CP_ACP) : codePage_(codePage) {}

  // The code point that `byte` completes; 0 while a lead byte waits for its
  // trail byte, or for bytes that make no character.
  uint32_t feedByte(unsigned char byte);
  uint32_t feedImeChar(WPARAM character);

 private:
  uint32_t decode(const char* bytes, int length) const;

  UINT codePage_;
  int lead_ = -1;
};
