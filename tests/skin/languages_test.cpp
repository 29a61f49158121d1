// The skin in every language, with the system's fonts (under Wine, the test
// bed's Noto CJK for the CJK faces): every text of every window fits its
// control at 100 % and at 200 %, unclipped and on one line where the control
// has one; and each window and page is rendered to
// test-artifacts/languages/<tag>/ for people to look at.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "app/main_frame_internal.h"
#include "app/run_language.h"
#include "language/texts.h"
#include "tests/skin/render_fixture.h"
#include "tests/skin/skin_fixture.h"
#include "toolkit/controls/button.h"
#include "toolkit/controls/container.h"
#include "toolkit/controls/label.h"
#include "toolkit/controls/progress.h"
#include "toolkit/input/focus.h"
#include "toolkit/win32/gdi_text_renderer.h"
#include "toolkit/window.h"

namespace {

class Languages : public ::testing::TestWithParam<Language> {
 protected:
  void SetUp() override {
    tag_ = languageTag(GetParam());
    skin_->setLanguage(languageTable(GetParam(), skin_->archive(), {}));
    folder_ = std::string(KORVANE_ARTIFACTS) + "/languages/" + tag_;
    std::filesystem::create_directories(folder_);
  }

  // Every text shown in `window` now, at `scale`, against its control's
  // room; what does not fit goes to misfits_.
  void checkFits(CWindowUI& window, const std::string& where, Scale scale) {
    window.setScale(scale);
    window.layoutIfNeeded();
    for (CControlUI* control : shownControls(window.root())) {
      auto* label = dynamic_cast<CLabelUI*>(control);
      if (label == nullptr || label->text().empty() || label->pos().empty()) continue;
      Rect room = label->pos().deflate(label->textPadding());
      // A button's picture drawn at a place of its own (the toggle's
      // arrow) is no room for its text.
      if (const auto* button = dynamic_cast<CButtonUI*>(label)) {
        const ImageDescriptor& picture = button->normalImage().descriptor();
        if (picture.hasDest && label->pos().left + picture.dest.left > room.left) {
          room.right = std::min(room.right, label->pos().left + picture.dest.left);
        }
      }
      const Rect pixels = scale.toDevice(room);
      const TextStyle style = label->textStyle();
      Font font = *style.font;
      font.size = scale.toDevice(font.size);
      // A line's cell holds the font's leading above and below its
      // characters, which may fall outside the box: the characters' own
      // height (the font's size) must not.
      const int leading = text_.measureText("", font).height - font.size;
      // A blank at the end shows nothing.
      std::string_view text = label->text();
      while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
      Size needs = style.multiline ? text_.measureWrapped(text, font, pixels.width()) : text_.measureText(text, font);
      needs.height -= leading;
      if (needs.width > pixels.width() || needs.height > pixels.height()) {
        misfits_.push_back(formatMisfit(where, scale, *label, needs, pixels));
      }
    }
  }

  static std::string formatMisfit(const std::string& where, Scale scale, const CLabelUI& label, Size needs,
                                  const Rect& room) {
    return where + " at " + std::to_string(scale.dpi * 100 / 96) + " %: " + label.name() + " \"" +
           label.text() + "\" needs " + std::to_string(needs.width) + " x " + std::to_string(needs.height) +
           ", has " + std::to_string(room.width()) + " x " + std::to_string(room.height());
  }

  void render(CWindowUI& window, const std::string& name) {
    window.setScale(Scale{});
    renderToPng(window, text_, folder_ + "/" + name + ".png");
  }

  // Checked at both scales, then rendered at 100 %.
  void look(CWindowUI& window, const std::string& name) {
    for (const int dpi : {96, 192}) checkFits(window, name, Scale{dpi});
    render(window, name);
  }

  std::string said(const CodeText& text) const { return std::string(skin_->language().text(text)); }

  std::string tag_;
  std::string folder_;
  std::unique_ptr<Skin> skin_ = makeSkin();
  GdiTextRenderer text_;
  std::vector<std::string> misfits_;
};

TEST_P(Languages, EveryTextFitsAndEveryScreenIsRendered) {
  CWindowUI main(*skin_);
  ASSERT_TRUE(main.load("install.xml"));
  EXPECT_EQ(skin_->language().language, tag_);
  main.findControl("edit_dir")->setText("C:\\Program Files (x86)");
  look(main, "1-configuration");

  main.findControl("btn_show_more")->setVisible(false);
  main.findControl("btn_hide_more")->setVisible(true);
  main.setClientSize({656, 475});
  look(main, "2-options");
  main.findControl("btn_hide_more")->setVisible(false);
  main.findControl("btn_show_more")->setVisible(true);
  main.setClientSize({656, 415});

  auto* tabs = main.findControlAs<CTabLayoutUI>("wizard_setup_tab");
  ASSERT_TRUE(tabs->selectItem(1));
  main.findControl("btn_min")->setVisible(false);
  main.findControl("btn_close")->setVisible(false);
  CControlUI* tip = main.findControl("progress_tip");
  // Every text the code puts there.
  for (const CodeText* text : {&texts::kDownloadFailed, &texts::kUnzipFailed, &texts::kPercent, &texts::kStartDownload}) {
    tip->setText(fillText(said(*text), {{"percent", "100"}}));
    for (const int dpi : {96, 192}) checkFits(main, "installing", Scale{dpi});
  }
  main.findControlAs<CProgressUI>("slr_progress")->setValue(45);
  tip->setText(fillText(said(texts::kPercent), {{"percent", "45"}}));
  for (size_t i = 0; i < std::size(kBanners); ++i) {
    main.findControl("progress_png")->setBkImage(kBanners[i].picture);
    main.findControl("banner_title")->setText(said(kBanners[i].title));
    main.findControl("banner_text")->setText(said(kBanners[i].text));
    look(main, "3-installing-" + std::to_string(i + 1));
  }
  tip->setText(said(texts::kDownloadFailed));
  main.findControl("btn_close")->setVisible(true);
  render(main, "4-download-failed");

  ASSERT_TRUE(tabs->selectItem(2));
  main.findControl("btn_min")->setVisible(true);
  main.setClientSize({656, 339});
  look(main, "5-finished");

  for (const char* box : {"msgBox", "pathmsgbox"}) {
    CWindowUI window(*skin_);
    ASSERT_TRUE(window.load(std::string(box) + ".xml"));
    look(window, std::string("6-") + box);
  }
  for (const char* document : {"eula", "privacypolicy"}) {
    const std::string own = std::string(document) + "-" + tag_ + ".xml";
    CWindowUI window(*skin_);
    ASSERT_TRUE(window.load(skin_->archive().contains(own) ? own : std::string(document) + ".xml"));
    look(window, std::string("7-") + document);
  }
  for (const std::string& misfit : misfits_) ADD_FAILURE() << tag_ << " " << misfit;
}

INSTANTIATE_TEST_SUITE_P(Skin, Languages, ::testing::ValuesIn(kLanguages),
                         [](const ::testing::TestParamInfo<Language>& param) {
                           std::string name = languageTag(param.param);
                           for (char& c : name) c = c == '-' ? '_' : c;
                           return name;
                         });

TEST(LanguagesOfTheSkin, TheCjkLanguagesGetTheirOwnFaces) {
  // The test bed maps each named face to a Noto CJK font; a system without
  // any of them falls back to its message font.
  const struct {
    Language language;
    const char* face;
  } cases[] = {
      {Language::kChineseSimplified, "Microsoft YaHei"},
      {Language::kChineseTraditional, "Microsoft JhengHei UI"},
      {Language::kJapanese, "Yu Gothic UI"},
      {Language::kKorean, "Malgun Gothic"},
      {Language::kGerman, ""},
      {Language::kEnglish, ""},
  };
  const std::unique_ptr<Skin> skin = makeSkin();
  for (const auto& c : cases) {
    EXPECT_EQ(languageTable(c.language, skin->archive(), {}).font, c.face) << languageTag(c.language);
  }
}

}  // namespace
