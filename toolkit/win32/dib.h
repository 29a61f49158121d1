// A 32-bit top-down DIB section: GDI draws into it, the toolkit paints
// into its pixels through a Surface (toolkit/paint/surface.h), and it is
// copied to a window with BitBlt.
#pragma once

#include <windows.h>

#include <cstdint>

#include "base/win_handles.h"
#include "toolkit/paint/surface.h"

class DibSection {
 public:
  // Exactly `width` x `height` (a side of 0 holds nothing). False, holding
  // nothing, when GDI refuses.
  bool resize(int width, int height);
  // At least that large: the bitmap is kept when it already is.
  bool reserve(int width, int height);

  HBITMAP bitmap() const { return bitmap_.get(); }
  int width() const { return width_; }
  int height() const { return height_; }
  // Call GdiFlush() before reading what GDI drew.
  Surface surface() const { return {bits_, width_, height_, width_}; }

 private:
  ScopedBitmap bitmap_;
  uint32_t* bits_ = nullptr;
  int width_ = 0;
  int height_ = 0;
};
