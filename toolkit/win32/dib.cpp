/*
 * Allocates the DIB section and keeps its handle, pixel pointer and size in step: either all are
 * set or the object is empty.
 */
#include "toolkit/win32/dib.h"

bool DibSection::resize(int width, int height) {
  // The old bitmap goes first, so its pixels are lost even when the new one fails.
  bitmap_.reset();
  bits_ = nullptr;
  width_ = height_ = 0;
  if (width <= 0 || height <= 0) return true;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down, like a Surface
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  ScopedBitmap bitmap(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!bitmap || bits == nullptr) return false;
  bitmap_ = std::move(bitmap);
  bits_ = static_cast<uint32_t*>(bits);
  width_ = width;
  height_ = height;
  return true;
}

bool DibSection::reserve(int width, int height) {
  if (bitmap_ && width <= width_ && height <= height_) return true;
  // Neither side shrinks: holding 100 x 50, a request for 80 x 60 gives 100 x 60.
  return resize(width > width_ ? width : width_, height > height_ ? height : height_);
}
