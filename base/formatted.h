// printf into a std::string: one call where a chain of + and to_string
// would spell out a temporary for every piece. Portable.
//
// On Windows the formatting is the C run-time's own (msvcrt.dll's), as
// curl's is, not the C99 copy mingw-w64 puts in every C++ program: that
// one brings its own float and wide-text formatting, some 30 KB of the
// shipped program, for what msvcrt does as well. GCC checks the formats
// against msvcrt's there ("printf" means that on MinGW): no %zu, no %hh;
// %ll it has had since Vista.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <string>

#if defined(__GNUC__)
#define KORVANE_PRINTF_FORMAT(formatAt, argumentsAt) __attribute__((format(printf, formatAt, argumentsAt)))
#else
#define KORVANE_PRINTF_FORMAT(formatAt, argumentsAt)
#endif

// vsnprintf as C99 has it: at most `size` bytes, always ended by a NUL
// when `size` > 0, and the length of the whole text as the answer (< 0 on
// a bad format).
KORVANE_PRINTF_FORMAT(3, 0)
inline int formatList(char* buffer, size_t size, const char* format, std::va_list arguments) {
#if defined(_WIN32)
  // msvcrt's _vsnprintf leaves a text that fills the buffer unterminated
  // and answers -1 for one that does not fit; _vscprintf tells its length.
  std::va_list again;
  va_copy(again, arguments);
  int length = _vsnprintf(buffer, size, format, arguments);
  if (length < 0 || static_cast<size_t>(length) == size) {
    if (size > 0) buffer[size - 1] = '\0';
    length = _vscprintf(format, again);
  }
  va_end(again);
  return length;
#else
  return std::vsnprintf(buffer, size, format, arguments);
#endif
}

// snprintf, through formatList.
KORVANE_PRINTF_FORMAT(3, 4)
inline int formatInto(char* buffer, size_t size, const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  const int length = formatList(buffer, size, format, arguments);
  va_end(arguments);
  return length;
}

KORVANE_PRINTF_FORMAT(1, 2)
inline std::string formatted(const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  std::va_list again;
  va_copy(again, arguments);
  char small[256];
  const int length = formatList(small, sizeof small, format, arguments);
  va_end(arguments);
  std::string text;
  if (length > 0 && static_cast<size_t>(length) < sizeof small) {
    text.assign(small, static_cast<size_t>(length));
  } else if (length > 0) {
    text.resize(static_cast<size_t>(length));
    formatList(text.data(), text.size() + 1, format, again);
  }
  va_end(again);
  return text;
}
