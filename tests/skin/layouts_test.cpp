// The skin's layouts built by the toolkit: only markup it knows, the fonts
// and texts the windows show, and where every control lands.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/skin/skin_fixture.h"
#include "toolkit/controls/container.h"
#include "toolkit/controls/rich_edit.h"
#include "toolkit/controls/scroll_bar.h"
#include "toolkit/markup/layout_loader.h"
#include "toolkit/window.h"

namespace {

TEST(SkinLayouts, EveryLayoutBuildsFromMarkupTheToolkitKnows) {
  // install.xml reaches its pages through its Includes; default.xml only
  // declares.
  for (const char* layout : {"install.xml", "msgBox.xml", "pathmsgbox.xml", "eula.xml", "privacypolicy.xml",
                             "default.xml"}) {
    const SkinWindow built(layout);
    const bool declaresOnly = std::string_view(layout) == "default.xml";
    EXPECT_EQ(built.loaded.status, declaresOnly ? LoadStatus::kNoControl : LoadStatus::kOk)
        << built.loaded.description();
    std::vector<std::string> ignored;
    for (const IgnoredMarkup& entry : built.loaded.ignored) ignored.push_back(entry.description());
    EXPECT_EQ(ignored, std::vector<std::string>{}) << layout;
    EXPECT_FALSE(built.loaded.moreIgnored) << layout;
  }
}

TEST(SkinLayouts, TheDocumentWindowsDeclareTheScrollBarOfDefaultXml) {
  // default.xml holds no control: it only declares.
  const SkinWindow reference("default.xml");
  EXPECT_EQ(reference.loaded.status, LoadStatus::kNoControl);
  const std::string* expected = reference.skin->shared().defaultAttributes("VScrollBar");
  ASSERT_NE(expected, nullptr);
  for (const char* document : {"eula.xml", "privacypolicy.xml"}) {
    const SkinWindow built(document);
    ASSERT_TRUE(built.loaded) << built.loaded.description();
    const std::string* declared = built.skin->shared().defaultAttributes("VScrollBar");
    ASSERT_NE(declared, nullptr) << document;
    EXPECT_EQ(*declared, *expected) << document;
  }
}

TEST(SkinLayouts, TheMainWindowsFontsAndTheMessageBoxesFontZero) {
  SkinWindow built("install.xml");
  ASSERT_TRUE(built.loaded) << built.loaded.description();
  CWindowUI& main = built.window;
  const struct {
    int id;
    int size;
    bool bold;
  } fonts[] = {{0, 12, false}, {1, 12, true}, {2, 24, false}, {3, 16, false}, {4, 32, false},
               {5, 14, false}, {6, 25, false}, {7, 14, true},  {8, 22, true},  {9, 12, false}};
  for (const auto& f : fonts) {
    const Font* shared = built.skin->shared().font(f.id);
    ASSERT_NE(shared, nullptr) << "font " << f.id << " is shared";
    EXPECT_EQ(*shared, (Font{"Microsoft YaHei", f.size, f.bold})) << "font " << f.id;
  }
  EXPECT_EQ(main.font(-1), main.font(0));

  // Either message box makes font 0, the default, 13 pixels in every window.
  for (const char* box : {"msgBox.xml", "pathmsgbox.xml"}) {
    SkinWindow first("install.xml");
    ASSERT_TRUE(first.loaded);
    CWindowUI message(*first.skin);
    ASSERT_TRUE(message.load(box));
    EXPECT_EQ(first.window.font(0), (Font{"Microsoft YaHei", 13, false})) << box;
    EXPECT_EQ(first.window.font(-1), first.window.font(0)) << box;
    EXPECT_EQ(first.window.font(9).size, 12) << box;
  }
}

TEST(SkinLayouts, TheTextsTheWindowsShow) {
  const struct {
    const char* layout;
    const char* name;
    const char* text;
  } texts[] = {
      {"install.xml", "btn_install", "INSTALL"},
      {"install.xml", "label_showpoc", "By clicking 'Install', You agree to the "},
      {"install.xml", "btn_EULA", "License Agreement"},
      {"install.xml", "btn_show_more", "Customize Installation"},
      {"install.xml", "btn_hide_more", "Customize Installation"},
      {"install.xml", "label_space", "Installation Path\xEF\xBC\x9A"},  // a fullwidth colon
      {"install.xml", "edit_dir", ""},
      {"install.xml", "btn_select_dir", "Browse\xE2\x80\xA6"},  // an ellipsis
      {"install.xml", "progress_tip", "Installing"},
      {"install.xml", "progress_pos", ""},
      {"install.xml", "btn_hide", "HIDE"},
      {"install.xml", "btn_exec", "Start Now"},
      {"msgBox.xml", "lblTitle", ""},
      {"msgBox.xml", "lblMsg", "Do you want to exit setup now? "},
      {"msgBox.xml", "btn_ok", "yes"},
      {"msgBox.xml", "btn_cancel", "cancel"},
      {"pathmsgbox.xml", "lblTitle", ""},
      {"pathmsgbox.xml", "lblMsg",
       "The path you selected does not have permission to install the program. Please select the "
       "installation path again. "},
      {"pathmsgbox.xml", "btn_ok", "ok"},
      {"eula.xml", "lblTitle", "License Agreement"},
      {"privacypolicy.xml", "lblTitle", "Privacy Policy"},
  };
  for (const auto& t : texts) {
    SkinWindow built(t.layout);
    ASSERT_TRUE(built.loaded) << built.loaded.description();
    CWindowUI& window = built.window;
    const CControlUI* control = window.findControl(t.name);
    ASSERT_NE(control, nullptr) << t.layout << " " << t.name;
    EXPECT_EQ(control->text(), t.text) << t.layout << " " << t.name;
  }
}

TEST(SkinLayouts, TheStartOfTheMainWindow) {
  SkinWindow built("install.xml");
  ASSERT_TRUE(built.loaded) << built.loaded.description();
  CWindowUI& window = built.window;
  EXPECT_EQ(window.findControlAs<CTabLayoutUI>("wizard_setup_tab")->currentSelection(), 0);
  EXPECT_TRUE(window.findControl("btn_show_more")->isVisible());
  EXPECT_FALSE(window.findControl("btn_hide_more")->isVisible());
  const auto* folder = window.findControlAs<CRichEditUI>("edit_dir");
  ASSERT_NE(folder, nullptr);
  EXPECT_FALSE(folder->isMultiline());
  EXPECT_FALSE(folder->wantsReturn());
  EXPECT_FALSE(folder->wantsCtrlReturn());
  EXPECT_FALSE(folder->autoHScroll());
  // The whole window height drags it; the code's extra 60 pixels do not.
  EXPECT_EQ(window.attributes().caption, (Rect{0, 0, 0, 415}));
  EXPECT_EQ(window.attributes().sizebox, (Rect{}));
}

// Placement: the positions the windows must produce, as {control, x, y,
// width, height}. A control without a name is found by its background
// picture, among the controls that are shown.
struct Row {
  const char* control;
  int x, y, width, height;
};

CControlUI* shownWithPicture(CControlUI* control, std::string_view picture) {
  if (control == nullptr || !control->isVisible()) return nullptr;
  if (control->bkImage() == picture) return control;
  if (CContainerUI* container = control->asContainer()) {
    for (size_t i = 0; i < container->count(); ++i) {
      if (CControlUI* found = shownWithPicture(container->childAt(i), picture)) return found;
    }
  }
  return nullptr;
}

void expectPlaced(CWindowUI& window, const std::vector<Row>& rows) {
  window.layoutIfNeeded();
  for (const Row& row : rows) {
    const std::string_view key = row.control;
    const CControlUI* control = key.find('.') != std::string_view::npos ? shownWithPicture(window.root(), key)
                                                                         : window.findControl(key);
    ASSERT_NE(control, nullptr) << row.control;
    const Rect& pos = control->pos();
    EXPECT_EQ((Rect{pos.left, pos.top, pos.width(), pos.height()}), (Rect{row.x, row.y, row.width, row.height}))
        << row.control << " is at " << pos.left << "," << pos.top << " " << pos.width() << "x" << pos.height();
  }
}

void selectPage(CWindowUI& window, int page) {
  ASSERT_TRUE(window.findControlAs<CTabLayoutUI>("wizard_setup_tab")->selectItem(page));
}

// What the main window does when the user shows the options panel.
void showOptions(CWindowUI& window) {
  window.findControl("btn_show_more")->setVisible(false);
  window.findControl("btn_hide_more")->setVisible(true);
  window.setClientSize({656, 475});
}

const Row kTitleButtons[] = {{"btn_min", 580, 12, 25, 25}, {"btn_close", 615, 12, 25, 25}};

TEST(SkinPlacement, MainWindowPages) {
  const struct {
    const char* what;
    int page;
    Size size;
    std::function<void(CWindowUI&)> change;
    std::vector<Row> rows;
  } cases[] = {
      {"configuration, 415 high: the options panel lies below the bottom edge", 0, {656, 415}, nullptr,
       {{"wizard_setup_tab", 0, 0, 656, 415},
        {"logo_84_84.png", 285, 79, 84, 84},
        {"logo_zi.png", 275, 181, 103, 26},
        {"btn_install", 198, 308, 260, 42},
        {"label_showpoc", 20, 385, 215, 20},
        {"btn_EULA", 235, 385, 120, 20},
        {"btn_show_more", 455, 385, 205, 20},
        {"more_config_info", 0, 425, 656, 60},
        {"label_space", 24, 435, 106, 30},
        {"edit_dir", 130, 435, 396, 30},
        {"btn_select_dir", 527, 435, 104, 30}}},
      {"configuration, 475 high with the options panel shown", 0, {656, 475}, showOptions,
       {{"wizard_setup_tab", 0, 0, 656, 475},
        {"btn_install", 198, 308, 260, 42},
        {"btn_hide_more", 455, 385, 205, 20},
        {"more_config_info", 0, 425, 656, 60},
        {"label_space", 24, 435, 106, 30},
        {"edit_dir", 130, 435, 396, 30},
        {"btn_select_dir", 527, 435, 104, 30}}},
      {"installing", 1, {656, 415}, nullptr,
       {{"progress_png", 1, 1, 654, 325},
        {"slr_progress", 16, 356, 490, 4},
        {"progress_tip", 26, 375, 490, 20},
        {"progress_pos", 516, 375, 55, 20},
        {"btn_hide", 531, 356, 104, 36}}},
      {"finished, 339 high", 2, {656, 339}, nullptr,
       {{"wizard_setup_tab", 0, 0, 656, 339},
        {"logo_84_84.png", 285, 79, 84, 84},
        {"logo_zi.png", 275, 181, 103, 26},
        {"btn_exec", 198, 257, 260, 40}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SkinWindow built("install.xml");
    ASSERT_TRUE(built.loaded) << built.loaded.description();
    CWindowUI& window = built.window;
    EXPECT_EQ(window.clientSize(), (Size{656, 415}));
    selectPage(window, c.page);
    window.setClientSize(c.size);
    if (c.change) c.change(window);
    expectPlaced(window, c.rows);
    expectPlaced(window, {std::begin(kTitleButtons), std::end(kTitleButtons)});
  }
}

TEST(SkinPlacement, MessageBoxes) {
  const struct {
    const char* layout;
    Size size;
    std::vector<Row> rows;
  } cases[] = {
      {"msgBox.xml",
       {330, 180},
       {{"lblTitle", 1, 1, 261, 30},
        {"btn_close", 310, 11, 9, 7},
        {"msgWarning.png", 41, 54, 51, 51},
        {"lblMsg", 102, 40, 207, 80},
        {"btn_ok", 160, 141, 67, 27},
        {"hlCancel", 242, 141, 67, 27},
        {"btn_cancel", 242, 141, 67, 27}}},
      // Its root's own 330 x 180, and mininfo and maxinfo, leave it 430 x 200.
      {"pathmsgbox.xml",
       {430, 200},
       {{"lblTitle", 1, 1, 361, 30},
        {"btn_close", 410, 11, 9, 7},
        {"warning.png", 50, 67, 49, 48},
        {"lblMsg", 109, 51, 300, 80},
        {"btn_ok", 327, 161, 67, 27}}},  // 2 pixels above its row
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.layout);
    SkinWindow built(c.layout);
    ASSERT_TRUE(built.loaded) << built.loaded.description();
    CWindowUI& window = built.window;
    EXPECT_EQ(window.clientSize(), c.size);
    EXPECT_EQ(window.attributes().caption, (Rect{0, 0, 0, 30}));
    expectPlaced(window, c.rows);
    EXPECT_EQ(window.root()->pos(), (Rect{0, 0, c.size.width, c.size.height}));
  }
}

TEST(SkinPlacement, DocumentWindowsScrollTheirColumn) {
  const struct {
    const char* layout;
    int width;
    int contentHeight;
  } cases[] = {
      {"eula.xml", 770, 30 + 20 + 402 * 16},
      {"privacypolicy.xml", 750, 30 + 20 + 28 * 18 + 215 * 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.layout);
    SkinWindow built(c.layout);
    ASSERT_TRUE(built.loaded) << built.loaded.description();
    CWindowUI& window = built.window;
    EXPECT_EQ(window.clientSize(), (Size{c.width, 555}));
    // Neither dragged nor resized.
    EXPECT_EQ(window.attributes().caption, (Rect{}));
    EXPECT_EQ(window.attributes().sizebox, (Rect{}));
    const int inner = c.width - 2;
    expectPlaced(window, {{"lblTitle", 1, 1, inner - 67, 32}, {"btn_close", c.width - 23, 9, 14, 14}});
    CContainerUI* column = window.root()->asContainer()->childAt(1)->asContainer();
    EXPECT_EQ(column->pos(), (Rect{11, 43, c.width - 11, 544}));
    ASSERT_NE(column->verticalScrollBar(), nullptr);
    EXPECT_EQ(column->verticalScrollBar()->pos(), (Rect{c.width - 19, 43, c.width - 11, 544}));
    EXPECT_EQ(column->scrollRange(), c.contentHeight - 501);
    // Lines fill the column less the scroll bar, one under the other.
    EXPECT_EQ(column->childAt(0)->pos(), (Rect{11, 43, c.width - 19, 73}));
    EXPECT_EQ(column->childAt(2)->pos(), (Rect{11, 93, c.width - 19, 93 + column->childAt(2)->fixedHeight()}));
    column->setScrollPos(100);
    window.layoutIfNeeded();
    EXPECT_EQ(column->childAt(2)->pos().top, 93 - 100);
  }
}

}  // namespace
