// Placement: the rules as functions, then the installer's own windows
// checked against the positions their layouts must produce.
#include "toolkit/layout/placement.h"

#include <gtest/gtest.h>

#include "tests/toolkit/toolkit_fixture.h"
#include "toolkit/controls/container.h"
#include "toolkit/controls/scroll_bar.h"

namespace {

using placement::Axis;
using placement::Item;

struct Row {
  const char* name;
  int x, y, width, height;
};

void expectPlaced(CWindowUI& window, std::initializer_list<Row> rows) {
  window.layoutIfNeeded();
  for (const Row& row : rows) {
    const CControlUI* control = window.findControl(row.name);
    ASSERT_NE(control, nullptr) << row.name;
    const Rect& pos = control->pos();
    EXPECT_EQ((Rect{pos.left, pos.top, pos.width(), pos.height()}), (Rect{row.x, row.y, row.width, row.height}))
        << row.name << " is at " << pos.left << "," << pos.top << " " << pos.width() << "x" << pos.height();
  }
}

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
  EXPECT_EQ(placement::page(area, {656, 339, {}}), (Rect{1, 1, 657, 340}));
  EXPECT_EQ(placement::page(area, {0, 100, {5, 5, 5, 5}}), (Rect{1, 1, 655, 101}));
  EXPECT_EQ(placement::floating({0, 269, 656, 415}, {0, 116}, 656, 20), (Rect{0, 385, 656, 405}));
  EXPECT_EQ(placement::floating({10, 10, 20, 20}, {-5, 3}, 0, 0), (Rect{5, 13, 5, 13}));
}

TEST(PlacementRules, HugeNumbersStayInRange) {
  const std::vector<Item> items(3, Item{kMaxCoordinate, kMaxCoordinate, {kMaxCoordinate, 0, 0, 0}});
  for (const Rect& rect : placement::stack(Axis::kHorizontal, {0, 0, 10, 10}, items)) {
    EXPECT_LE(rect.right, kMaxCoordinate);
    EXPECT_GE(rect.left, -kMaxCoordinate);
  }
}

class InstallerWindows : public ::testing::Test {
 protected:
  static std::unique_ptr<Skin> skin() { return makeFixtureSkin(); }
};

TEST_F(InstallerWindows, ConfigurationPage) {
  TestWindow t(skin(), "install.xml");
  ASSERT_TRUE(t.loaded) << t.loaded.description();
  EXPECT_EQ(t.window.clientSize(), (Size{656, 415}));
  expectPlaced(t.window, {
                             {"wizard_setup_tab", 0, 0, 656, 415},
                             {"btn_min", 580, 12, 25, 25},
                             {"btn_close", 615, 12, 25, 25},
                             {"btn_install", 198, 308, 260, 42},
                             {"label_showpoc", 20, 385, 215, 20},
                             {"btn_EULA", 235, 385, 120, 20},
                             {"btn_show_more", 455, 385, 205, 20},
                             {"more_config_info", 0, 425, 656, 60},
                         });
  // The options panel comes into view when the window grows by 60 pixels.
  t.window.setClientSize({656, 475});
  expectPlaced(t.window, {
                             {"label_space", 30, 435, 100, 30},
                             {"edit_dir", 130, 435, 396, 30},
                             {"btn_select_dir", 527, 435, 104, 30},
                         });
}

TEST_F(InstallerWindows, InstallingAndFinishPages) {
  TestWindow t(skin(), "install.xml");
  ASSERT_TRUE(t.loaded);
  auto* tabs = t.window.findControlAs<CTabLayoutUI>("wizard_setup_tab");
  ASSERT_TRUE(tabs->selectItem(1));
  expectPlaced(t.window, {
                             {"progress_png", 1, 1, 654, 325},
                             {"slr_progress", 16, 356, 490, 4},
                             {"progress_tip", 26, 375, 490, 20},
                             {"progress_pos", 516, 375, 55, 20},
                             {"btn_hide", 531, 356, 104, 36},
                         });
  ASSERT_TRUE(tabs->selectItem(2));
  expectPlaced(t.window, {{"btn_exec", 198, 257, 260, 40}});
}

TEST_F(InstallerWindows, MessageBoxes) {
  TestWindow quit(skin(), "msgBox.xml");
  ASSERT_TRUE(quit.loaded) << quit.loaded.description();
  expectPlaced(quit.window, {
                                {"lblTitle", 1, 1, 261, 30},
                                {"btn_close", 310, 11, 9, 7},
                                {"lblMsg", 102, 40, 207, 80},
                                {"btn_ok", 160, 141, 67, 27},
                                {"hlCancel", 242, 141, 67, 27},
                                {"btn_cancel", 242, 141, 67, 27},
                            });
  TestWindow path(skin(), "pathmsgbox.xml");
  ASSERT_TRUE(path.loaded);
  EXPECT_EQ(path.window.clientSize(), (Size{430, 200}));
  expectPlaced(path.window, {
                                {"lblMsg", 109, 51, 300, 80},
                                {"btn_ok", 327, 161, 67, 27},  // 2 pixels above its row
                            });
  EXPECT_EQ(path.window.root()->pos(), (Rect{0, 0, 430, 200}));  // its own 330 x 180 has no effect
}

TEST_F(InstallerWindows, LicenceDocumentScrolls) {
  TestWindow t(skin(), "eula.xml");
  ASSERT_TRUE(t.loaded) << t.loaded.description();
  expectPlaced(t.window, {
                             {"lblTitle", 1, 1, 701, 32},
                             {"btn_close", 747, 9, 14, 14},
                             {"document", 11, 43, 748, 501},
                         });
  auto* document = t.window.findControlAs<CContainerUI>("document");
  ASSERT_NE(document->verticalScrollBar(), nullptr);
  EXPECT_EQ(document->verticalScrollBar()->pos(), (Rect{751, 43, 759, 544}));
  EXPECT_EQ(document->scrollRange(), 30 + 20 + 402 * 16 - 501);
  EXPECT_EQ(document->childAt(0)->pos(), (Rect{11, 43, 751, 73}));
  EXPECT_EQ(document->childAt(2)->pos(), (Rect{11, 93, 751, 109}));
  document->setScrollPos(100);
  t.window.layoutIfNeeded();
  EXPECT_EQ(document->childAt(2)->pos(), (Rect{11, -7, 751, 9}));
}

}  // namespace
