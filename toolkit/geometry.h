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
