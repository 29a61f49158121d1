// The placement rules, as pure functions of sizes: no control, no text.
// Text is never measured; a child's size is fixed by the layout or shared
// out. Sums are taken in 64 bits, results kept within ±kMaxCoordinate.
#pragma once

#include <vector>

#include "toolkit/geometry.h"

namespace placement {

// What placement knows of a child: 0 on an axis means flexible.
struct Item {
  int fixedWidth = 0;
  int fixedHeight = 0;
  Rect padding;  // may be negative: the child moves towards that side
};

enum class Axis { kVertical, kHorizontal };

// A vertical or horizontal stack inside `area` (the container less its
// inset), one rectangle per item:
//  1. Main axis: a fixed size is kept; the flexible items share equally what
//     remains after the fixed sizes and every padding on that axis, the last
//     of them also taking the division's remainder; no share is below 0.
//  2. Each item occupies leading padding + size + trailing padding, in order.
//  3. Cross axis: a fixed size, but no more than the area less the item's two
//     paddings on that axis; a flexible one gets exactly that. It starts at
//     the area's edge plus its leading padding: no centring.
std::vector<Rect> stack(Axis axis, const Rect& area, const std::vector<Item>& items);

// The length the items of a stack take on its main axis when the flexible
// ones get nothing: the fixed sizes and all paddings.
int64_t stackLength(Axis axis, const std::vector<Item>& items);

// A page of a TabLayout, or a child of a plain container: the whole area, or
// on an axis with a fixed size that size from the top-left corner.
Rect page(const Rect& area, const Item& item);

// A floating child: at `offset` from its parent's top-left corner, with its
// fixed size (0 when it has none).
Rect floating(const Rect& parent, Point offset, int fixedWidth, int fixedHeight);

}  // namespace placement
