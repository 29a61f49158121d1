// Windows companions of base/scoped.h, for the Windows-only files of every
// subsystem. Closing keeps the caller's GetLastError(): a caller that gives
// up after a failed call still reads that call's error, not the clean-up's.
#pragma once

#include <windows.h>

#include "base/scoped.h"

template <typename Close>
void closeKeepingError(Close&& close) noexcept {
  const DWORD saved = GetLastError();
  close();
  SetLastError(saved);
}

// A handle that one call releases, null when there is none.
template <typename H, auto Release>
struct NullableTraits {
  using Handle = H;
  static Handle invalid() noexcept { return nullptr; }
  static bool isValid(Handle handle) noexcept { return handle != nullptr; }
  static void close(Handle handle) noexcept {
    closeKeepingError([handle] { Release(handle); });
  }
};
