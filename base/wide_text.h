// Texts between the narrow forms the program keeps (the ANSI code page of
// the A calls, UTF-8) and the UTF-16 of the wide calls: the program's one
// pair of conversions. Windows only.
#pragma once

#include <windows.h>

#include <climits>
#include <string>
#include <string_view>

// What a conversion does with a character it cannot carry over exactly.
enum class Unconvertible {
  kFail,     // the whole answer is empty: a path must not become another path
  kReplace,  // U+FFFD (or the code page's default character): good enough to show
};

// `text` in `codePage` as UTF-16; empty for an empty text, and with kFail for
// a text that is not valid in the code page.
inline std::wstring toWide(UINT codePage, std::string_view text,
                           Unconvertible unconvertible = Unconvertible::kFail) {
  if (text.empty() || text.size() > INT_MAX) return std::wstring();
  const DWORD flags = unconvertible == Unconvertible::kFail ? MB_ERR_INVALID_CHARS : 0;
  const int size = static_cast<int>(text.size());
  const int length = MultiByteToWideChar(codePage, flags, text.data(), size, nullptr, 0);
  if (length <= 0) return std::wstring();
  std::wstring wide(static_cast<size_t>(length), L'\0');
  if (MultiByteToWideChar(codePage, flags, text.data(), size, wide.data(), length) != length) return std::wstring();
  return wide;
}

// UTF-16 in `codePage`; empty for an empty text, and with kFail for one with
// a character the code page cannot hold exactly (no best fit, which could
// turn one path into another) or a lone surrogate.
inline std::string fromWide(UINT codePage, std::wstring_view wide,
                            Unconvertible unconvertible = Unconvertible::kFail) {
  if (wide.empty() || wide.size() > INT_MAX) return std::string();
  const bool exact = unconvertible == Unconvertible::kFail;
  // A system may have UTF-8 for its ANSI code page.
  if (codePage == CP_ACP) codePage = GetACP();
  // UTF-8 takes neither the best-fit flag nor the lossy answer; it refuses
  // lone surrogates on its own flag instead.
  const bool utf8 = codePage == CP_UTF8;
  const DWORD flags = !exact ? 0 : utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
  BOOL lossy = FALSE;
  BOOL* const lossyAnswer = exact && !utf8 ? &lossy : nullptr;
  const int size = static_cast<int>(wide.size());
  const int length = WideCharToMultiByte(codePage, flags, wide.data(), size, nullptr, 0, nullptr, lossyAnswer);
  if (length <= 0 || lossy) return std::string();
  std::string text(static_cast<size_t>(length), '\0');
  if (WideCharToMultiByte(codePage, flags, wide.data(), size, text.data(), length, nullptr, lossyAnswer) != length ||
      lossy) {
    return std::string();
  }
  return text;
}

// UTF-16 as UTF-8, and back, for texts that are shown or logged: what
// cannot be carried over becomes U+FFFD.
inline std::string toUtf8(std::wstring_view wide) { return fromWide(CP_UTF8, wide, Unconvertible::kReplace); }
inline std::wstring utf8ToWide(std::string_view text) { return toWide(CP_UTF8, text, Unconvertible::kReplace); }
