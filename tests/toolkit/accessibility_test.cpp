// What a screen reader is told of the installer's windows, from the
// layouts alone (the program's own names come on top, tests/app), and what
// the window reports to its host as things change.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/toolkit/toolkit_fixture.h"
#include "toolkit/controls/container.h"
#include "toolkit/controls/progress.h"
#include "toolkit/controls/rich_edit.h"
#include "toolkit/input/accessibility.h"

namespace {

// The part of an AccessibleInfo these tests compare. Everything after the role has a default, so
// plain text is written as {"HIDE", kText} and a button that can be pressed fills five places.
// told() and the expected lists fill it by position, so a new field belongs at the end.
struct Told {
  std::string name;
  AccessibleRole role;
  std::string value = {};
  std::string action = {};
  bool focusable = false;
  bool offscreen = false;

  // Covers every field above. A field added without being compared here would let a wrong value
  // pass unnoticed.
  friend bool operator==(const Told& a, const Told& b) {
    return a.name == b.name && a.role == b.role && a.value == b.value && a.action == b.action &&
           a.focusable == b.focusable && a.offscreen == b.offscreen;
  }
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Told.
// Without it a failed comparison would show raw bytes.
void PrintTo(const Told& t, std::ostream* out) {
  *out << "{" << t.name << ", " << roleName(t.role) << ", value " << t.value << ", action " << t.action
       << (t.focusable ? ", focusable" : "") << (t.offscreen ? ", offscreen" : "") << "}";
}

// Keeps the order accessibleControls gives, so comparing the result with a list checks the reading
// order as well as the contents.
std::vector<Told> told(CWindowUI& window) {
  std::vector<Told> out;
  for (CControlUI* control : accessibleControls(window)) {
    const AccessibleInfo info = describeControl(window, *control);
    out.push_back({info.name, info.role, info.value, info.defaultAction, info.state.focusable, info.state.offscreen});
  }
  return out;
}

constexpr AccessibleRole kButton = AccessibleRole::kPushButton;
constexpr AccessibleRole kText = AccessibleRole::kStaticText;

TEST(Accessible, TheWizardsPagesAsTheLayoutsDescribeThem) {
  TestWindow t(makeFixtureSkin(), "install.xml");
  ASSERT_TRUE(t.loaded);
  // Picture-only buttons have no name of their own: the program gives them one.
  const std::vector<Told> configuration = {
      {"", kButton, "", "Press", true},
      {"", kButton, "", "Press", true},
      {"INSTALL", kButton, "", "Press", true},
      {"By clicking 'Install', You agree to the ", kText},
      {"License Agreement", kButton, "", "Press", true},
      {"Customize Installation", kButton, "", "Press", true},
  };
  EXPECT_EQ(told(t.window), configuration);

  // The panel comes into the window: its label, the field with its text as
  // value, the browse button.
  t.window.setClientSize({656, 475});
  // The two switches are swapped by hand because no program is running to answer a click.
  t.window.findControl("btn_show_more")->setVisible(false);
  t.window.findControl("btn_hide_more")->setVisible(true);
  t.window.findControl("edit_dir")->setText("C:\\Program Files (x86)");
  std::vector<Told> panel = configuration;
  // The last entry now comes from btn_hide_more, which is told of exactly as btn_show_more was, so
  // the value does not change.
  panel.back() = {"Customize Installation", kButton, "", "Press", true};
  // The name ends in UTF-8 bytes given as escapes. A hex escape swallows every hex digit after it,
  // so text added behind one needs a separate literal.
  panel.push_back({"Installation Path\xEF\xBC\x9A", kText});
  // A field has no name from the layout and no action, yet it takes the focus; its text is the
  // value.
  panel.push_back({"", AccessibleRole::kEditableText, "C:\\Program Files (x86)", "", true});
  panel.push_back({"Browse\xE2\x80\xA6", kButton, "", "Press", true});
  EXPECT_EQ(told(t.window), panel);

  // Installing: the bar (read as a share), the text beside it; the empty
  // position label is layout. The title buttons are hidden by then.
  t.window.setClientSize({656, 415});
  // Changing the page leaves the title buttons alone, so they are hidden separately below.
  t.window.findControlAs<CTabLayoutUI>("wizard_setup_tab")->selectItem(1);
  t.window.findControl("btn_min")->setVisible(false);
  t.window.findControl("btn_close")->setVisible(false);
  t.window.findControlAs<CProgressUI>("slr_progress")->setValue(45);
  t.window.findControl("progress_tip")->setText("45%");
  // HIDE stands beside both: read after them.
  EXPECT_EQ(told(t.window), (std::vector<Told>{{"", AccessibleRole::kProgressBar, "45%"},
                                               {"45%", kText},
                                               {"HIDE", kButton, "", "Press", true}}));

  // A disabled control is told of, unavailable, with nothing to press.
  t.window.findControl("btn_hide")->setEnabled(false);
  // Described directly, because Told does not carry the unavailable flag.
  const AccessibleInfo hide = describeControl(t.window, *t.window.findControl("btn_hide"));
  EXPECT_TRUE(hide.state.unavailable);
  EXPECT_FALSE(hide.state.focusable);
  EXPECT_EQ(hide.defaultAction, "");
  // Returns false: the action is refused for a disabled control, in step with the empty action
  // text.
  EXPECT_FALSE(doDefaultAction(*t.window.findControl("btn_hide")));
}

TEST(Accessible, TheMessageBoxesTextTheirSignAndTheirAnswers) {
  TestWindow t(makeFixtureSkin(), "msgBox.xml");
  ASSERT_TRUE(t.loaded);
  // The empty title is no text; the warning sign is a graphic.
  EXPECT_EQ(told(t.window), (std::vector<Told>{{"", kButton, "", "Press", true},
                                               {"", AccessibleRole::kGraphic},
                                               {"Do you want to exit setup now? ", kText},
                                               {"yes", kButton, "", "Press", true},
                                               {"cancel", kButton, "", "Press", true}}));
}

TEST(Accessible, TheLicenceIsReadLineByLineScrolledOrNot) {
  TestWindow t(makeFixtureSkin(), "eula.xml");
  ASSERT_TRUE(t.loaded);
  std::vector<Told> lines = told(t.window);
  // An assertion that stops the test, since the fixed indices and back() below need the entries to
  // exist. Twenty is only a floor, so the licence may change in length.
  ASSERT_GT(lines.size(), 20u);
  EXPECT_EQ(lines[0], (Told{"License Agreement", kText}));  // the header strip
  EXPECT_EQ(lines[1].role, kButton);
  EXPECT_EQ(lines[2], (Told{"Korvane End User License Agreement", kText}));  // the document's first line
  // Every line is there; those below the column's view are off screen.
  EXPECT_FALSE(lines[3].offscreen);
  EXPECT_TRUE(lines.back().offscreen);
  const size_t count = lines.size();

  // The scrolling keys are heard only while some control has the focus; the close button serves
  // for that.
  t.window.setFocus(t.window.findControl("btn_close"));
  // End moves the text to its bottom, so the offscreen flags of the first and last lines change
  // places while the count and order stay.
  t.window.handleEvent(InputEvent::keyDown(Key::kEnd));
  lines = told(t.window);
  EXPECT_EQ(lines.size(), count);
  EXPECT_EQ(lines[2].name, "Korvane End User License Agreement") << "the text keeps its order scrolled";
  EXPECT_TRUE(lines[3].offscreen);
  EXPECT_FALSE(lines.back().offscreen);
  EXPECT_FALSE(lines[0].offscreen) << "the header does not scroll";
}

TEST(Accessible, TheProgramsNamesRolesAndSwitchesComeFirst) {
  TestWindow t(makeFixtureSkin(), "install.xml");
  ASSERT_TRUE(t.loaded);
  CControlUI* close = t.window.findControl("btn_close");
  close->setAccessibleName("Close");
  CControlUI* link = t.window.findControl("btn_EULA");
  // The default action follows from the role: the same kind of button says "Press", "Jump" as a
  // link, and "Check" or "Uncheck" as a check box, depending on its switch.
  link->setAccessibleRole(AccessibleRole::kLink);
  CControlUI* toggle = t.window.findControl("btn_show_more");
  toggle->setAccessibleRole(AccessibleRole::kCheckBox);
  EXPECT_EQ(describeControl(t.window, *close).name, "Close");
  EXPECT_EQ(describeControl(t.window, *link).defaultAction, "Jump");
  EXPECT_EQ(describeControl(t.window, *toggle).defaultAction, "Check");
  EXPECT_FALSE(describeControl(t.window, *toggle).state.checked);
  toggle->setAccessibleChecked(true);
  EXPECT_EQ(describeControl(t.window, *toggle).defaultAction, "Uncheck");
  EXPECT_TRUE(describeControl(t.window, *toggle).state.checked);
  // Hidden by the program: not told of.
  t.window.findControl("btn_install")->setAccessibleRole(AccessibleRole::kNone);
  // Child ids count from 1 in reading order, and 0 means the control is not told of. The close
  // button comes second, before btn_install, so taking btn_install out leaves its id at 2.
  EXPECT_EQ(accessibleChildId(t.window, t.window.findControl("btn_install")), 0);
  EXPECT_EQ(accessibleChildId(t.window, close), 2);
}

TEST(Accessible, FocusedOnlyWhileTheWindowHasTheKeyboard) {
  TestWindow t(makeFixtureSkin(), "install.xml");
  ASSERT_TRUE(t.loaded);
  CControlUI* install = t.window.findControl("btn_install");
  // setFocus only picks the control within the window. The focused state also needs the window
  // itself to have the keyboard, which comes with setWindowFocused.
  t.window.setFocus(install);
  EXPECT_FALSE(describeControl(t.window, *install).state.focused);
  t.window.setWindowFocused(true);
  EXPECT_TRUE(describeControl(t.window, *install).state.focused);
}

// A host that writes down what it is told.
struct Listener : WindowHost {
  void resizeClient(Size) override {}
  void invalidate(const Rect&) override {}
  void setMouseCapture(bool) override {}
  void accessibleEvent(AccessibleEvent event, CControlUI* control) override {
    // Indexed by the number of the event, so the words must stay in the order of the
    // AccessibleEvent enumerators and cover each of them.
    static const char* const kinds[] = {"focus", "name", "value", "state", "reorder"};
    // A null control stands for the window itself.
    heard.push_back(std::string(kinds[static_cast<int>(event)]) + " " +
                    (control != nullptr ? control->name() : std::string("(window)")));
  }
  std::vector<std::string> heard;
};

TEST(Accessible, ChangesAreReportedAsTheyHappenReordersOnceThePageIsPlaced) {
  // Declared before the window, which keeps a pointer to it and a reference to the skin; locals
  // are destroyed in reverse order, so both outlive the window.
  Listener host;
  std::unique_ptr<Skin> skin = makeFixtureSkin();
  CWindowUI window(*skin, &host);
  ASSERT_TRUE(window.load("install.xml"));
  // Places the page once and then drops what loading and placing reported, so the list below
  // starts from the first change made here.
  window.layoutIfNeeded();
  host.heard.clear();

  // No control has the focus yet, so the window itself is reported.
  window.setWindowFocused(true);
  window.setFocus(window.findControl("btn_install"));
  window.handleEvent(InputEvent::keyDown(Key::kTab));
  // The control that has just received the focus is disabled. It reports its state and keeps the
  // focus, as the last expected entry shows.
  window.findControl("btn_EULA")->setEnabled(false);
  // The page change and the hidden button both alter what is told, but together they give a single
  // reorder, and only at the next placement.
  window.findControlAs<CTabLayoutUI>("wizard_setup_tab")->selectItem(1);
  window.findControl("btn_min")->setVisible(false);
  EXPECT_EQ(host.heard, (std::vector<std::string>{"focus (window)", "focus btn_install", "focus btn_EULA",
                                                  "state btn_EULA"}))
      << "a reorder waits for the placement";
  window.layoutIfNeeded();
  // What is reported depends on the control: the bar and the field change their value, while a
  // label's text is its name.
  window.findControlAs<CProgressUI>("slr_progress")->setValue(45);
  window.findControl("progress_tip")->setText("45%");
  window.findControl("edit_dir")->setText("D:\\");
  // Losing the keyboard reports nothing. Getting it back reports the focused control, not the
  // window, hence the closing "focus btn_EULA".
  window.setWindowFocused(false);
  window.setWindowFocused(true);
  EXPECT_EQ(host.heard, (std::vector<std::string>{"focus (window)", "focus btn_install", "focus btn_EULA",
                                                  "state btn_EULA", "reorder (window)", "value slr_progress",
                                                  "name progress_tip", "value edit_dir", "focus btn_EULA"}));
}

}  // namespace
