// A window's DPI, for programs that declare themselves per-monitor aware:
// the window's monitor's where Windows says (10 1607 on), else the system's.
// Windows only.
#pragma once

#include <windows.h>

#include "base/win_handles.h"

inline int windowDpi(HWND window) {
  // Looked up by name: older systems lack it.
  using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
  const auto getDpiForWindow = reinterpret_cast<GetDpiForWindowFunction>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("user32.dll"), "GetDpiForWindow")));
  if (getDpiForWindow != nullptr && window != nullptr) {
    if (const UINT dpi = getDpiForWindow(window); dpi > 0) return static_cast<int>(dpi);
  }
  const ScopedWindowDc screen(nullptr);
  const int dpi = screen ? GetDeviceCaps(screen.get(), LOGPIXELSX) : 0;
  return dpi > 0 ? dpi : 96;
}
