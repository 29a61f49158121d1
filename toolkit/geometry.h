// Points, sizes and rectangles in pixels. A rectangle's right and bottom are
// exclusive; one whose right or bottom does not exceed its left or top is
// empty.
#pragma once

#include <algorithm>
#include <cstdint>

struct Point {
  int x = 0;
  int y = 0;
  friend bool operator==(Point a, Point b) { return a.x == b.x && a.y == b.y; }
};

struct Size {
  int width = 0;
  int height = 0;
  friend bool operator==(Size a, Size b) { return a.width == b.width && a.height == b.height; }
};

struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  int width() const { return right - left; }
  int height() const { return bottom - top; }
  bool empty() const { return right <= left || bottom <= top; }
  bool contains(Point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }

  Rect intersect(const Rect& other) const {
    return {std::max(left, other.left), std::max(top, other.top), std::min(right, other.right),
            std::min(bottom, other.bottom)};
  }
  Rect offset(int dx, int dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
  // Every edge moved outwards by `d` (inwards when negative).
  Rect inflate(int d) const { return {left - d, top - d, right + d, bottom + d}; }
  // Moves every edge inwards by the matching margin (negative ones move out).
  Rect deflate(const Rect& margins) const {
    return {left + margins.left, top + margins.top, right - margins.right,
            bottom - margins.bottom};
  }

  friend bool operator==(const Rect& a, const Rect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
  }
  friend bool operator!=(const Rect& a, const Rect& b) { return !(a == b); }
};

// Every coordinate the toolkit stores stays within ±kMaxCoordinate, so sums
// and differences of a few of them cannot overflow an int.
inline constexpr int kMaxCoordinate = 1 << 24;

inline int clampCoordinate(int64_t value) {
  return static_cast<int>(std::clamp<int64_t>(value, -kMaxCoordinate, kMaxCoordinate));
}

// The factor between the layouts' units (pixels at 96 DPI) and the
// device's pixels at `dpi`. Every edge is converted on its own, rounded
// the same way (half up), so two controls that share an edge in the layout
// share it on the screen too, whatever the scale.
struct Scale {
  static constexpr int kLayoutDpi = 96;
  int dpi = kLayoutDpi;

  bool isIdentity() const { return dpi == kLayoutDpi; }
  int toDevice(int units) const {
    return clampCoordinate(floorDivide(int64_t{units} * dpi + kLayoutDpi / 2, kLayoutDpi));
  }
  int toUnits(int pixels) const {
    return clampCoordinate(floorDivide(int64_t{pixels} * kLayoutDpi + dpi / 2, dpi));
  }
  Point toUnits(Point p) const { return {toUnits(p.x), toUnits(p.y)}; }
  Size toDevice(Size s) const { return {toDevice(s.width), toDevice(s.height)}; }
  Size toUnits(Size s) const { return {toUnits(s.width), toUnits(s.height)}; }
  Rect toDevice(const Rect& r) const {
    return {toDevice(r.left), toDevice(r.top), toDevice(r.right), toDevice(r.bottom)};
  }
  // The smallest rectangle in layout units that covers `r`'s pixels.
  Rect coverInUnits(const Rect& r) const {
    return {clampCoordinate(floorDivide(int64_t{r.left} * kLayoutDpi, dpi)),
            clampCoordinate(floorDivide(int64_t{r.top} * kLayoutDpi, dpi)),
            clampCoordinate(-floorDivide(-int64_t{r.right} * kLayoutDpi, dpi)),
            clampCoordinate(-floorDivide(-int64_t{r.bottom} * kLayoutDpi, dpi))};
  }

  friend bool operator==(Scale a, Scale b) { return a.dpi == b.dpi; }
  friend bool operator!=(Scale a, Scale b) { return a.dpi != b.dpi; }

 private:
  static int64_t floorDivide(int64_t a, int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
  }
};
