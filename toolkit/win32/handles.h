// Owners for the window host's handles (see base/scoped_win.h): GDI objects,
// memory DCs, what a window lends (its DC, its input context), a paint
// pass, a selection into a DC, the clipboard. Closing keeps the caller's
// GetLastError(): a caller that gives up after a failed call still reads
// that call's error, not the clean-up's.
#pragma once

#include <windows.h>
#include <imm.h>

#include "base/scoped_win.h"

// Fonts, bitmaps, brushes. Never released while selected into a DC
// (ScopedSelect puts the old object back first).
using ScopedFont = Scoped<NullableTraits<HFONT, &DeleteObject>>;
using ScopedBitmap = Scoped<NullableTraits<HBITMAP, &DeleteObject>>;
using ScopedBrush = Scoped<NullableTraits<HBRUSH, &DeleteObject>>;
// A DC we created (CreateCompatibleDC).
using ScopedMemoryDc = Scoped<NullableTraits<HDC, &DeleteDC>>;
// Memory from GlobalAlloc that nobody else took (the clipboard takes it on
// success).
using ScopedGlobal = Scoped<NullableTraits<HGLOBAL, &GlobalFree>>;

// What a window lends out and takes back: its DC (GetDC, ReleaseDC), its
// input context (ImmGetContext, ImmReleaseContext).
template <typename Handle, auto Get, auto Release>
class ScopedWindowLoan {
 public:
  explicit ScopedWindowLoan(HWND window) noexcept : window_(window), handle_(Get(window)) {}
  ~ScopedWindowLoan() {
    if (handle_ != nullptr) closeKeepingError([this] { Release(window_, handle_); });
  }
  ScopedWindowLoan(const ScopedWindowLoan&) = delete;
  ScopedWindowLoan& operator=(const ScopedWindowLoan&) = delete;

  Handle get() const noexcept { return handle_; }
  explicit operator bool() const noexcept { return handle_ != nullptr; }

 private:
  HWND window_;
  Handle handle_;
};
using ScopedWindowDc = ScopedWindowLoan<HDC, &GetDC, &ReleaseDC>;
using ScopedInputContext = ScopedWindowLoan<HIMC, &ImmGetContext, &ImmReleaseContext>;

// One WM_PAINT pass: BeginPaint, EndPaint.
class ScopedPaint {
 public:
  explicit ScopedPaint(HWND window) noexcept : window_(window), dc_(BeginPaint(window, &paint_)) {}
  ~ScopedPaint() {
    closeKeepingError([this] { EndPaint(window_, &paint_); });
  }
  ScopedPaint(const ScopedPaint&) = delete;
  ScopedPaint& operator=(const ScopedPaint&) = delete;

  HDC dc() const noexcept { return dc_; }
  const RECT& area() const noexcept { return paint_.rcPaint; }

 private:
  HWND window_;
  PAINTSTRUCT paint_{};
  HDC dc_;
};

// Selects an object into a DC and puts the one it replaced back.
class ScopedSelect {
 public:
  ScopedSelect(HDC dc, HGDIOBJ object) noexcept : dc_(dc), old_(SelectObject(dc, object)) {}
  ~ScopedSelect() {
    if (old_ != nullptr && old_ != HGDI_ERROR) {
      closeKeepingError([this] { SelectObject(dc_, old_); });
    }
  }
  ScopedSelect(const ScopedSelect&) = delete;
  ScopedSelect& operator=(const ScopedSelect&) = delete;

  // False when the object could not be selected.
  explicit operator bool() const noexcept { return old_ != nullptr && old_ != HGDI_ERROR; }

 private:
  HDC dc_;
  HGDIOBJ old_;
};

// The clipboard, open while this lives.
class ScopedClipboard {
 public:
  explicit ScopedClipboard(HWND owner) noexcept : open_(OpenClipboard(owner) != FALSE) {}
  ~ScopedClipboard() {
    if (open_) closeKeepingError([] { CloseClipboard(); });
  }
  ScopedClipboard(const ScopedClipboard&) = delete;
  ScopedClipboard& operator=(const ScopedClipboard&) = delete;

  explicit operator bool() const noexcept { return open_; }

 private:
  bool open_;
};
