// Placement: the rules as functions. Where the installer's own windows land
// is the skin test's to check (tests/skin/).
#include "toolkit/layout/placement.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using placement::Axis;
using placement::Item;

// An item is its width, its height and its padding as left, top, right, bottom; a size of 0 is
// flexible. In the first case 100 - 69 leaves 31, so the two flexible items get 15 and 16. In the
// second, 50 - 10 - 12 of padding leaves 28, from y 42 to 70.
TEST(PlacementRules, StacksShareWhatIsLeftEquallyTheLastTakingTheRemainder) {
  const Rect area{10, 20, 110, 70};  // 100 x 50
  const struct {
    const char* what;
    Axis axis;
    std::vector<Item> items;
    std::vector<Rect> expected;
  } cases[] = {
      {"fixed, then two flexible sharing 30 + remainder", Axis::kHorizontal,
       {{69, 0, {}}, {0, 0, {}}, {0, 0, {}}},
       {{10, 20, 79, 70}, {79, 20, 94, 70}, {94, 20, 110, 70}}},
      {"paddings are taken away before sharing", Axis::kVertical,
       {{0, 10, {0, 5, 0, 5}}, {0, 0, {0, 2, 0, 0}}},
       {{10, 25, 110, 35}, {10, 42, 110, 70}}},
      {"no share below 0 when fixed sizes overflow", Axis::kVertical,
       {{0, 40, {}}, {0, 0, {}}, {0, 30, {}}},
       {{10, 20, 110, 60}, {10, 60, 110, 60}, {10, 60, 110, 90}}},
      {"cross axis: capped to the room less both paddings, from the leading one", Axis::kVertical,
       {{300, 5, {7, 0, 3, 0}}, {40, 5, {7, 0, 3, 0}}, {0, 5, {7, 0, 3, 0}}},
       {{17, 20, 107, 25}, {17, 25, 57, 30}, {17, 30, 107, 35}}},
      {"negative paddings move towards their side", Axis::kHorizontal,
       {{20, 27, {-4, -2, 0, 0}}, {20, 0, {0, 0, -5, 0}}},
       {{6, 18, 26, 45}, {26, 20, 46, 70}}},
      {"fixed children are never squeezed on the main axis", Axis::kHorizontal,
       {{490, 0, {25, 0, 0, 0}}, {0, 0, {}}, {55, 0, {}}},
       {{35, 20, 525, 70}, {525, 20, 525, 70}, {525, 20, 580, 70}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(placement::stack(c.axis, area, c.items), c.expected) << c.what;
  }
}

TEST(PlacementRules, PagesAndFloatingChildren) {
  const Rect area{1, 1, 655, 414};
  EXPECT_EQ(placement::page(area, {}), area);
  // A page's own size is used even where it is larger than the area: 1 + 656 = 657 goes past 655.
  // The next case shows that padding does not move a page.
  EXPECT_EQ(placement::page(area, {656, 339, {}}), (Rect{1, 1, 657, 340}));
  EXPECT_EQ(placement::page(area, {0, 100, {5, 5, 5, 5}}), (Rect{1, 1, 655, 101}));
  // The position is an offset from the parent's top left corner: 269 + 116 = 385. A size of 0
  // stays 0 and does not stretch.
  EXPECT_EQ(placement::floating({0, 269, 656, 415}, {0, 116}, 656, 20), (Rect{0, 385, 656, 405}));
  EXPECT_EQ(placement::floating({10, 10, 20, 20}, {-5, 3}, 0, 0), (Rect{5, 13, 5, 13}));
}

TEST(PlacementRules, HugeNumbersStayInRange) {
  // Three widths and three paddings add up to six times kMaxCoordinate, so the running position
  // has to be held within the range.
  const std::vector<Item> items(3, Item{kMaxCoordinate, kMaxCoordinate, {kMaxCoordinate, 0, 0, 0}});
  for (const Rect& rect : placement::stack(Axis::kHorizontal, {0, 0, 10, 10}, items)) {
    EXPECT_LE(rect.right, kMaxCoordinate);
    EXPECT_GE(rect.left, -kMaxCoordinate);
  }
}

}  // namespace
