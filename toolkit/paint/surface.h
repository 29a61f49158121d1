// What the toolkit paints into: 32-bit pixels, premultiplied 0xAARRGGBB
// (a top-down DIB's byte order on little-endian machines). Surface is a view,
// so the window host can hand over its own pixel memory; Bitmap owns some.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "toolkit/geometry.h"

struct Surface {
  uint32_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;  // pixels from one row to the next

  Rect bounds() const { return {0, 0, width, height}; }
  uint32_t* row(int y) const { return pixels + static_cast<std::ptrdiff_t>(y) * stride; }
};

class Bitmap {
 public:
  Bitmap(int width, int height, uint32_t fill = 0)
      : width_(width > 0 ? width : 0),
        height_(height > 0 ? height : 0),
        pixels_(static_cast<size_t>(width_) * static_cast<size_t>(height_), fill) {}

  Surface surface() { return {pixels_.data(), width_, height_, width_}; }
  uint32_t pixel(int x, int y) const { return pixels_[static_cast<size_t>(y) * width_ + x]; }
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  int width_;
  int height_;
  std::vector<uint32_t> pixels_;
};
