// The keyboard alone: Tab's order over the installer's own layouts, Space
// and Enter on buttons, Enter's default button, the scrolling keys, and the
// focus cue as it is painted.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/toolkit/toolkit_fixture.h"
#include "toolkit/controls/button.h"
#include "toolkit/controls/container.h"
#include "toolkit/controls/rich_edit.h"
#include "toolkit/input/focus.h"

namespace {

// Keeps the sender's name for every click in order, repeats included, so two presses of one button
// read {"ok", "ok"}. Other notifications and those without a sender are passed over.
struct Clicks : INotifyUI {
  void notify(const Notification& n) override {
    if (n.type == kClickNotification && n.sender != nullptr) seen.push_back(n.sender->name());
  }
  std::vector<std::string> seen;
};

// Gives a readable word when nothing has the focus, so a test fails on a comparison instead of
// following a null pointer.
std::string focusedName(const CWindowUI& window) {
  const CControlUI* focused = window.focusedControl();
  return focused != nullptr ? focused->name() : "(none)";
}

// The second argument of keyDown is Ctrl, the third Shift. Callers check where the focus went, so
// the result is dropped.
void tab(CWindowUI& window, bool backwards = false) {
  window.handleEvent(InputEvent::keyDown(Key::kTab, false, backwards));
}

// Pages count from 0: configuration, installing, finish. The layout must hold the tab control, as
// the pointer is used unchecked.
void selectPage(CWindowUI& window, int page) {
  window.findControlAs<CTabLayoutUI>("wizard_setup_tab")->selectItem(page);
}

void show(CWindowUI& window, const char* name, bool visible) { window.findControl(name)->setVisible(visible); }

TEST(TabOrder, EveryPageAndDialogInReadingOrderWrappingBothWays) {
  // An empty setUp means the layout is tested as loaded; otherwise it runs after the client size
  // is set, before the first Tab.
  const struct {
    const char* what;
    const char* layout;
    Size client;
    std::function<void(CWindowUI&)> setUp;
    std::vector<std::string> order;
  } cases[] = {
      {"configuration page: the panel below the window's edge is out of reach", "install.xml", {656, 415}, {},
       {"btn_min", "btn_close", "btn_install", "btn_EULA", "btn_show_more"}},
      {"configuration page with the panel shown", "install.xml", {656, 475},
       [](CWindowUI& w) {
         show(w, "btn_show_more", false);
         show(w, "btn_hide_more", true);
       },
       {"btn_min", "btn_close", "btn_install", "btn_EULA", "btn_hide_more", "edit_dir", "btn_select_dir"}},
      {"a disabled link is skipped (its licence window is open)", "install.xml", {656, 415},
       [](CWindowUI& w) { w.findControl("btn_EULA")->setEnabled(false); },
       {"btn_min", "btn_close", "btn_install", "btn_show_more"}},
      {"installing page, title buttons hidden", "install.xml", {656, 415},
       [](CWindowUI& w) {
         selectPage(w, 1);
         show(w, "btn_min", false);
         show(w, "btn_close", false);
       },
       {"btn_hide"}},
      {"finish page", "install.xml", {656, 339}, [](CWindowUI& w) { selectPage(w, 2); },
       {"btn_min", "btn_close", "btn_exec"}},
      {"quit confirmation", "msgBox.xml", {330, 180}, {}, {"btn_close", "btn_ok", "btn_cancel"}},
      {"folder message", "pathmsgbox.xml", {430, 200}, {}, {"btn_close", "btn_ok"}},
      {"licence: its text is no stop", "eula.xml", {770, 555}, {}, {"btn_close"}},
  };
  // A fresh window for each case, so that no focus or hidden control carries over and the first
  // Tab starts with nothing focused.
  for (const auto& c : cases) {
    TestWindow t(makeFixtureSkin(), c.layout);
    ASSERT_TRUE(t.loaded) << c.what;
    t.window.setClientSize(c.client);
    if (c.setUp) c.setUp(t.window);
    std::vector<std::string> forwards;
    // One Tab more than there are stops, to see the wrap: with the single stop btn_hide, two Tabs
    // must give btn_hide twice.
    for (size_t i = 0; i <= c.order.size(); ++i) {
      tab(t.window);
      forwards.push_back(focusedName(t.window));
    }
    std::vector<std::string> expected = c.order;
    expected.push_back(c.order.front());
    EXPECT_EQ(forwards, expected) << c.what;

    std::vector<std::string> backwards;
    // The focus stands on the first stop again, so the first step back wraps to the last one. As
    // many steps as stops then give the exact reverse, ending on the first.
    for (size_t i = 0; i < c.order.size(); ++i) {
      tab(t.window, true);
      backwards.push_back(focusedName(t.window));
    }
    EXPECT_EQ(backwards, std::vector<std::string>(c.order.rbegin(), c.order.rend())) << c.what;
  }
}

TEST(TabOrder, FromAControlThatWentTheNextTabStartsAtTheTop) {
  TestWindow t(makeFixtureSkin(), "install.xml");
  ASSERT_TRUE(t.loaded);
  t.window.setFocus(t.window.findControl("btn_install"));
  // The page goes; Install keeps the focus but hears no key.
  selectPage(t.window, 2);
  Clicks clicks;
  t.window.addNotifier(&clicks);
  EXPECT_FALSE(t.window.handleEvent(InputEvent::keyDown(Key::kReturn)));
  EXPECT_TRUE(clicks.seen.empty());
  // The focused control is no longer among the stops, so there is no place to go on from: forwards
  // begins at the first stop, and backwards below at the last, btn_exec on the finish page.
  tab(t.window);
  EXPECT_EQ(focusedName(t.window), "btn_min");
  t.window.setFocus(t.window.findControl("btn_install"));
  tab(t.window, true);
  EXPECT_EQ(focusedName(t.window), "btn_exec");
}

TEST(TabOrder, TabbingIntoAFieldSelectsItsTextAPressDoesNot) {
  TestWindow t(makeFixtureSkin(), "install.xml");
  ASSERT_TRUE(t.loaded);
  // The taller client brings the panel into the window; at a height of 415 the field is out of
  // Tab's reach.
  t.window.setClientSize({656, 475});
  auto* field = t.window.findControlAs<CRichEditUI>("edit_dir");
  field->setText("C:\\Program Files (x86)");
  // btn_show_more is the stop just before the field, so one Tab arrives there.
  t.window.setFocus(t.window.findControl("btn_show_more"));
  tab(t.window);
  ASSERT_EQ(t.window.focusedControl(), field);
  EXPECT_EQ(field->selectedText(), "C:\\Program Files (x86)");
  // Typing replaces the selection. That only "D" is left shows the whole text was selected.
  t.window.handleEvent(InputEvent::character('D'));
  EXPECT_EQ(field->text(), "D");

  field->setText("C:\\Apps");
  // Clears the focus so that the mouse press alone has to bring it back. The point lies in the
  // panel, over the field.
  t.window.setFocus(nullptr);
  t.window.handleEvent(InputEvent::mouse(InputEvent::kMouseDown, {400, 450}));
  t.window.handleEvent(InputEvent::mouse(InputEvent::kMouseUp, {400, 450}));
  EXPECT_EQ(t.window.focusedControl(), field);
  EXPECT_EQ(field->selectedText(), "");
}

// Space presses on its release and looks pushed while down; Enter presses
// at once; a press needs an enabled, shown, focused button.
TEST(ButtonKeys, SpaceOnReleaseEnterAtOnce) {
  const std::string layout = windowLayout(R"(<VerticalLayout>
      <Button name="ok" height="20" />
      <Button name="other" height="20" />
    </VerticalLayout>)");
  using Step = std::function<void(CWindowUI&)>;
  // Each helper returns a step that runs later, so the key is captured by value; a reference would
  // dangle once the helper returns.
  const auto key = [](Key k) { return Step([k](CWindowUI& w) { w.handleEvent(InputEvent::keyDown(k)); }); };
  const auto up = [](Key k) { return Step([k](CWindowUI& w) { w.handleEvent(InputEvent::keyUp(k)); }); };
  const Step disable = [](CWindowUI& w) { w.findControl("ok")->setEnabled(false); };
  const Step hide = [](CWindowUI& w) { w.findControl("ok")->setVisible(false); };
  // Moves the focus to the second button. The release of Space then arrives where no press began,
  // and neither button clicks.
  const Step moveOn = [](CWindowUI& w) { w.handleEvent(InputEvent::keyDown(Key::kTab)); };
  // The steps run in order with "ok" focused. The text "Space down only" is also compared in the
  // loop to decide whether the button must look pushed, so rewording that case means changing the
  // comparison too.
  const struct {
    const char* what;
    std::vector<Step> steps;
    std::vector<std::string> clicks;
  } cases[] = {
      {"Enter", {key(Key::kReturn)}, {"ok"}},
      {"Enter twice", {key(Key::kReturn), key(Key::kReturn)}, {"ok", "ok"}},
      {"Space down and up", {key(Key::kSpace), up(Key::kSpace)}, {"ok"}},
      {"Space held (repeating) then released", {key(Key::kSpace), key(Key::kSpace), up(Key::kSpace)}, {"ok"}},
      {"Space down only", {key(Key::kSpace)}, {}},
      {"a release without its press", {up(Key::kSpace)}, {}},
      {"Tab away while Space is down", {key(Key::kSpace), moveOn, up(Key::kSpace)}, {}},
      {"disabled", {disable, key(Key::kReturn), key(Key::kSpace), up(Key::kSpace)}, {}},
      {"hidden", {hide, key(Key::kReturn)}, {}},
      {"Ctrl+Enter is no press", {[](CWindowUI& w) { w.handleEvent(InputEvent::keyDown(Key::kReturn, true)); }}, {}},
  };
  for (const auto& c : cases) {
    TestWindow t(layout);
    ASSERT_TRUE(t.loaded);
    Clicks clicks;
    t.window.addNotifier(&clicks);
    auto* ok = t.window.findControlAs<CButtonUI>("ok");
    // Focused before the steps, so the disabled and hidden cases test a button that loses its
    // readiness while it has the focus.
    t.window.setFocus(ok);
    for (const Step& step : c.steps) step(t.window);
    EXPECT_EQ(clicks.seen, c.clicks) << c.what;
    // It looks pushed while Space is down, and only then.
    EXPECT_EQ(ok->isPushed(), std::string(c.what) == "Space down only") << c.what;
  }
}

TEST(ButtonKeys, EnterInAFieldPressesTheDefaultButtonWithoutAFocusNothing) {
  TestWindow t(makeFixtureSkin(), "install.xml");
  ASSERT_TRUE(t.loaded);
  t.window.setClientSize({656, 475});
  Clicks clicks;
  t.window.addNotifier(&clicks);
  CControlUI* install = t.window.findControl("btn_install");
  t.window.setFocus(t.window.findControl("edit_dir"));
  // No default button: Enter is left to the host.
  EXPECT_FALSE(t.window.handleEvent(InputEvent::keyDown(Key::kReturn)));
  // From here on Enter in the field is handled and clicks the default button, though the focus
  // stays in the field.
  t.window.setDefaultButton(install);
  EXPECT_TRUE(t.window.handleEvent(InputEvent::keyDown(Key::kReturn)));
  EXPECT_EQ(clicks.seen, std::vector<std::string>{"btn_install"});
  // Another button takes Enter itself.
  t.window.setFocus(t.window.findControl("btn_select_dir"));
  // The focused button wins over the default one, so the click recorded is btn_select_dir.
  t.window.handleEvent(InputEvent::keyDown(Key::kReturn));
  // No focus at all: the host's, as before there was a keyboard model.
  t.window.setFocus(nullptr);
  EXPECT_FALSE(t.window.handleEvent(InputEvent::keyDown(Key::kReturn)));
  // A default button that cannot be pressed now is not.
  t.window.setFocus(t.window.findControl("edit_dir"));
  // With the default button disabled, Enter goes unhandled again and adds no click, so the list
  // ends at two.
  install->setEnabled(false);
  EXPECT_FALSE(t.window.handleEvent(InputEvent::keyDown(Key::kReturn)));
  EXPECT_EQ(clicks.seen, (std::vector<std::string>{"btn_install", "btn_select_dir"}));
}

TEST(ScrollKeys, TheLicenceScrollsWhileItsCloseButtonHasTheFocus) {
  TestWindow t(makeFixtureSkin(), "eula.xml");
  ASSERT_TRUE(t.loaded);
  // The scroll range is known only after placement, and the search below relies on it.
  t.window.layoutIfNeeded();
  CContainerUI* column = nullptr;
  // The scrolling column is recognised by having something to scroll, not by a name. Should
  // several qualify, the last one in the list is used.
  for (CControlUI* control : shownControls(t.window.root())) {
    CContainerUI* container = control->asContainer();
    if (container != nullptr && container->scrollRange() > 0) column = container;
  }
  ASSERT_NE(column, nullptr);
  // A page is the visible height less one 16-unit arrow step, so a strip of the old view stays in
  // sight. A column 400 high would page by 384.
  const int page = column->pos().height() - 16;
  // Without a focused control the keys are not the window's.
  EXPECT_FALSE(t.window.handleEvent(InputEvent::keyDown(Key::kDown)));
  t.window.setFocus(t.window.findControl("btn_close"));
  // Each position builds on the step before: 0, 16, 32, back to 16, then a page on to 16 + page.
  // At either end a further arrow key leaves the position alone but still counts as handled.
  const struct {
    Key key;
    int at;
  } steps[] = {{Key::kDown, 16},          {Key::kDown, 32},        {Key::kUp, 16}, {Key::kPageDown, 16 + page},
               {Key::kEnd, column->scrollRange()}, {Key::kDown, column->scrollRange()},
               {Key::kPageUp, column->scrollRange() - page}, {Key::kHome, 0}, {Key::kUp, 0}};
  for (const auto& step : steps) {
    EXPECT_TRUE(t.window.handleEvent(InputEvent::keyDown(step.key)));
    EXPECT_EQ(column->scrollPos(), step.at) << static_cast<int>(step.key);
  }
}

// The cue's band, in the focus colour, lies 1 to 3 units outside the
// control; at 150 % 2 to 4 pixels (gap 2, band 3).
TEST(FocusCue, DrawnOnceTheKeyboardIsUsedUntilTheNextMousePress) {
  const std::string layout = R"(<Window size="120,80" focuscolor="#FF112233"><VerticalLayout inset="10,10,10,10">
      <Button name="a" height="20" bkcolor="#FFEEEEEE" />
      <Control height="10" />
      <Button name="b" height="20" bkcolor="#FFEEEEEE" />
    </VerticalLayout></Window>)";
  const uint32_t kBand = 0xFF112233;
  // The second scale checks that gap and band are rounded to whole pixels as a pair, not just
  // stretched.
  for (const int dpi : {96, 144}) {
    TestWindow t(layout);
    ASSERT_TRUE(t.loaded);
    t.window.setScale(Scale{dpi});
    const Scale scale{dpi};
    // Above button a (10,10)-(110,30): the band's middle row, the white gap's.
    const int x = scale.toDevice(60);
    const int bandY = scale.toDevice(10) - (dpi == 96 ? 2 : 4);
    const int gapY = scale.toDevice(10) - 1;
    // Paints anew at every call, so each check sees the state left by the lines just before it.
    const auto bandShown = [&] { return unpremultiplied(t.paint().pixel(x, bandY)) == kBand; };
    t.window.setFocus(t.window.findControl("a"));
    t.window.setWindowFocused(true);
    EXPECT_FALSE(bandShown()) << dpi << ": focused by the program, no key pressed yet";
    // Forwards and back again: the keyboard has now been used, and the focus is on the button
    // whose surroundings are sampled.
    t.window.handleEvent(InputEvent::keyDown(Key::kTab));
    t.window.handleEvent(InputEvent::keyDown(Key::kTab, false, true));
    ASSERT_EQ(focusedName(t.window), "a");
    EXPECT_TRUE(bandShown()) << dpi;
    EXPECT_EQ(unpremultiplied(t.paint().pixel(x, gapY)), 0xFFFFFFFFu) << dpi << ": the white line inside the band";
    t.window.setWindowFocused(false);
    EXPECT_FALSE(bandShown()) << dpi << ": only in the window that has the keyboard";
    t.window.setWindowFocused(true);
    EXPECT_TRUE(bandShown()) << dpi;
    // Events take layout units while x and the row are device pixels, so the point is converted
    // back. Its row, 20 units down, is the middle of the button.
    t.window.handleEvent(InputEvent::mouse(InputEvent::kMouseDown, scale.toUnits(Point{x, scale.toDevice(20)})));
    t.window.handleEvent(InputEvent::mouse(InputEvent::kMouseUp, scale.toUnits(Point{x, scale.toDevice(20)})));
    EXPECT_EQ(focusedName(t.window), "a");
    EXPECT_FALSE(bandShown()) << dpi << ": a press hides it";
    t.window.setAlwaysShowFocusCues(true);
    EXPECT_TRUE(bandShown()) << dpi << ": the system asks for it always";
    // The focus stays on the button, but even the always-on setting draws no cue round a disabled
    // one.
    t.window.findControl("a")->setEnabled(false);
    EXPECT_FALSE(bandShown()) << dpi << ": nothing to press";
  }
}

TEST(FocusCue, AtTheWindowsEdgeItComesInside) {
  TestWindow t(makeFixtureSkin(), "install.xml");
  ASSERT_TRUE(t.loaded);
  t.window.setWindowFocused(true);
  // Shows the cue without a key press, so the test can set the focus directly.
  t.window.setAlwaysShowFocusCues(true);
  // The panel's switch runs past the right edge (455 to 660 of 656).
  t.window.setFocus(t.window.findControl("btn_show_more"));
  const Bitmap shot = t.paint();
  const CControlUI* toggle = t.window.findControl("btn_show_more");
  // The control's position is in units and is used as a pixel row unchanged, which holds because
  // this test leaves the window at its default scale.
  const int y = (toggle->pos().top + toggle->pos().bottom) / 2;
  // Drawn outside the control, the cue would fall beyond column 660, off the window. Held inside,
  // its band reaches the last column, 655, with the white gap at 653.
  EXPECT_EQ(unpremultiplied(shot.pixel(655, y)), 0xFF333333u);
  EXPECT_EQ(unpremultiplied(shot.pixel(653, y)), 0xFFFFFFFFu);
}

}  // namespace
