/*
 * Computes child rectangles from sizes alone. view() maps an item's width, height and paddings to
 * main and cross axis, so stackLength() and stack() need one piece of arithmetic for both
 * directions. stack() first settles the flexible shares, then walks the items with a cursor.
 */
#include "toolkit/layout/placement.h"

#include <algorithm>

namespace placement {

namespace {

struct AxisView {
  int64_t fixedMain;
  int64_t fixedCross;
  int64_t leadMain;
  int64_t trailMain;
  int64_t leadCross;
  int64_t trailCross;
};

AxisView view(Axis axis, const Item& item) {
  if (axis == Axis::kVertical) {
    return {item.fixedHeight, item.fixedWidth, item.padding.top, item.padding.bottom,
            item.padding.left, item.padding.right};
  }
  return {item.fixedWidth, item.fixedHeight, item.padding.left, item.padding.right,
          item.padding.top, item.padding.bottom};
}

}  // namespace

int64_t stackLength(Axis axis, const std::vector<Item>& items) {
  int64_t length = 0;
  for (const Item& item : items) {
    const AxisView v = view(axis, item);
    // A negative fixed size counts as 0 here, matching stack(), which treats sizes of 0 or less as
    // flexible.
    length += v.leadMain + v.trailMain + std::max<int64_t>(v.fixedMain, 0);
  }
  return length;
}

std::vector<Rect> stack(Axis axis, const Rect& area, const std::vector<Item>& items) {
  const bool vertical = axis == Axis::kVertical;
  const int64_t mainStart = vertical ? area.top : area.left;
  const int64_t mainLength = vertical ? area.height() : area.width();
  const int64_t crossStart = vertical ? area.left : area.top;
  const int64_t crossLength = vertical ? area.width() : area.height();

  int64_t flexible = 0;
  for (const Item& item : items) flexible += view(axis, item).fixedMain > 0 ? 0 : 1;
  const int64_t remaining = mainLength - stackLength(axis, items);
  const int64_t share = flexible > 0 ? std::max<int64_t>(remaining / flexible, 0) : 0;
  // With a length of 100, one fixed item of 30, three flexible ones and no padding, 70 remains:
  // share is 23 and lastShare is 70 - 46 = 24. When nothing remains, both are 0.
  const int64_t lastShare = flexible > 0 ? std::max<int64_t>(remaining - share * (flexible - 1), 0) : 0;

  std::vector<Rect> rects;
  rects.reserve(items.size());
  int64_t cursor = mainStart;
  int64_t flexibleSeen = 0;
  for (const Item& item : items) {
    const AxisView v = view(axis, item);
    int64_t size = v.fixedMain;
    // The count rises only for flexible items, so it reaches `flexible` at the last of them, even
    // if fixed items follow.
    if (size <= 0) size = ++flexibleSeen == flexible ? lastShare : share;
    cursor += v.leadMain;
    const int64_t room = std::max<int64_t>(crossLength - v.leadCross - v.trailCross, 0);
    const int64_t cross = v.fixedCross > 0 ? std::min(v.fixedCross, room) : room;
    const int64_t crossAt = crossStart + v.leadCross;
    // Only the stored edges are clamped; the cursor itself stays exact, so clamping one item does
    // not shift the next.
    const int main0 = clampCoordinate(cursor);
    const int main1 = clampCoordinate(cursor + size);
    const int cross0 = clampCoordinate(crossAt);
    const int cross1 = clampCoordinate(crossAt + cross);
    rects.push_back(vertical ? Rect{cross0, main0, cross1, main1} : Rect{main0, cross0, main1, cross1});
    cursor += size + v.trailMain;
  }
  return rects;
}

Rect page(const Rect& area, const Item& item) {
  Rect rect = area;
  // The fixed size is not limited to the area: a width of 200 in an area 100 wide reaches 100 past
  // its right edge. Padding plays no part.
  if (item.fixedWidth > 0) rect.right = clampCoordinate(static_cast<int64_t>(area.left) + item.fixedWidth);
  if (item.fixedHeight > 0) rect.bottom = clampCoordinate(static_cast<int64_t>(area.top) + item.fixedHeight);
  return rect;
}

Rect floating(const Rect& parent, Point offset, int fixedWidth, int fixedHeight) {
  const int64_t left = static_cast<int64_t>(parent.left) + offset.x;
  const int64_t top = static_cast<int64_t>(parent.top) + offset.y;
  return {clampCoordinate(left), clampCoordinate(top),
          clampCoordinate(left + std::max(fixedWidth, 0)), clampCoordinate(top + std::max(fixedHeight, 0))};
}

}  // namespace placement
