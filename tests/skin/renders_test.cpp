// What a user sees: every window, and every page of the main window, built
// from the packed skin in the order the program builds them and painted
// with the system's text, written to renders/*.png for people to look at.
// The checks are the things a wrong skin gets visibly wrong.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/main_frame_internal.h"
#include "tests/skin/render_fixture.h"
#include "tests/skin/skin_fixture.h"
#include "toolkit/controls/container.h"
#include "toolkit/controls/progress.h"
#include "toolkit/testing/skin_writer.h"
#include "toolkit/win32/gdi_text_renderer.h"
#include "toolkit/window.h"

namespace {

int red(uint32_t p) { return (p >> 16) & 0xFF; }
int green(uint32_t p) { return (p >> 8) & 0xFF; }
int blue(uint32_t p) { return p & 0xFF; }

bool anyPixel(const Bitmap& bitmap, const Rect& area, const std::function<bool(uint32_t)>& test) {
  for (int y = area.top; y < area.bottom; ++y) {
    for (int x = area.left; x < area.right; ++x) {
      if (test(straight(bitmap.pixel(x, y)))) return true;
    }
  }
  return false;
}

// Rows of `area` holding a pixel darker than mid-grey: how tall the text is.
int inkHeight(const Bitmap& bitmap, const Rect& area) {
  int first = -1;
  int last = -1;
  for (int y = area.top; y < area.bottom; ++y) {
    if (anyPixel(bitmap, {area.left, y, area.right, y + 1}, [](uint32_t p) { return green(p) < 128; })) {
      if (first < 0) first = y;
      last = y;
    }
  }
  return first < 0 ? 0 : last - first + 1;
}

class Screens : public ::testing::Test {
 protected:
  Bitmap render(CWindowUI& window, const std::string& name) {
    return renderToPng(window, text_, std::string(KORVANE_RENDERS) + "/" + name + ".png");
  }

  std::unique_ptr<Skin> skin_ = makeSkin();
  GdiTextRenderer text_;
};

TEST_F(Screens, EveryWindowAndPage) {
  // The main window comes first: it declares the fonts every window shares.
  CWindowUI main(*skin_);
  ASSERT_TRUE(main.load("install.xml"));
  auto* tabs = main.findControlAs<CTabLayoutUI>("wizard_setup_tab");
  main.findControl("edit_dir")->setText("C:\\Program Files (x86)");

  const Bitmap configuration = render(main, "main-configuration");
  // The lower band's nine-digit colour is opaque white; the licence link's
  // six-digit one draws green text.
  EXPECT_EQ(straight(configuration.pixel(10, 300)), 0xFFFFFFFFu);
  EXPECT_TRUE(anyPixel(configuration, main.findControl("btn_EULA")->pos(),
                       [](uint32_t p) { return green(p) > red(p) + 40 && green(p) > blue(p) + 40; }));

  main.findControl("btn_show_more")->setVisible(false);
  main.findControl("btn_hide_more")->setVisible(true);
  main.setClientSize({656, 475});
  render(main, "main-options");

  main.findControl("btn_hide_more")->setVisible(false);
  main.findControl("btn_show_more")->setVisible(true);
  main.setClientSize({656, 415});
  ASSERT_TRUE(tabs->selectItem(1));
  main.findControl("btn_min")->setVisible(false);
  main.findControl("btn_close")->setVisible(false);
  auto* progress = main.findControlAs<CProgressUI>("slr_progress");
  progress->setValue(45);
  main.findControl("progress_tip")->setText("45%");
  // The banner's words, as the window sets them with its picture.
  const auto showBanner = [&](const Banner& banner) {
    main.findControl("progress_png")->setBkImage(banner.picture);
    main.findControl("banner_title")->setText(banner.title.english);
    main.findControl("banner_text")->setText(banner.text.english);
  };
  showBanner(kBanners[0]);
  const Bitmap installing = render(main, "main-installing");
  // The bar fills from the left: the picture up to 45%, the grey track after.
  const Rect bar = progress->pos();
  const int filled = bar.left + bar.width() * 45 / 100;
  EXPECT_TRUE(anyPixel(installing, {filled - 3, bar.top, filled - 2, bar.bottom},
                       [](uint32_t p) { return green(p) > red(p) + 60; }));
  EXPECT_EQ(straight(installing.pixel(filled + 3, bar.top + 1)), 0xFFE2E4E6u);

  showBanner(kBanners[1]);
  progress->setValue(85);
  main.findControl("progress_tip")->setText("85%");
  render(main, "main-installing-second-banner");

  ASSERT_TRUE(tabs->selectItem(2));
  main.findControl("btn_min")->setVisible(true);
  main.findControl("btn_close")->setVisible(true);
  main.setClientSize({656, 339});
  render(main, "main-finished");

  for (const char* document : {"eula", "privacypolicy"}) {
    CWindowUI window(*skin_);
    ASSERT_TRUE(window.load(std::string(document) + ".xml"));
    const Bitmap top = render(window, document);
    // The title line is drawn in the main window's 25-pixel font.
    CContainerUI* column = window.root()->asContainer()->childAt(1)->asContainer();
    EXPECT_GT(inkHeight(top, column->childAt(0)->pos()), inkHeight(top, column->childAt(2)->pos()) + 4)
        << document;
    column->setScrollPos(column->scrollRange() / 2);
    render(window, std::string(document) + "-middle");
    column->setScrollPos(column->scrollRange());
    render(window, std::string(document) + "-end");
  }

  for (const char* box : {"msgBox", "pathmsgbox"}) {
    CWindowUI window(*skin_);
    ASSERT_TRUE(window.load(std::string(box) + ".xml"));
    render(window, box);
  }
  // After a message box, font 0 is 13 pixels in the main window as well.
  ASSERT_TRUE(tabs->selectItem(1));
  main.setClientSize({656, 415});
  render(main, "main-installing-after-the-quit-question");
}

}  // namespace
