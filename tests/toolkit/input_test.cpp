// The interaction model, driven the way the window host drives it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/toolkit/toolkit_fixture.h"
#include "toolkit/controls/button.h"
#include "toolkit/controls/container.h"
#include "toolkit/controls/rich_edit.h"

namespace {

// Keeps each notification as "type:name", with "?" when there is no sender. The string is built
// and stored before onNotify runs, because a receiver in these tests may rebuild the window, after
// which the sender must not be read again.
struct Recorder : INotifyUI {
  void notify(const Notification& n) override {
    seen.push_back(std::string(n.type) + ":" + (n.sender != nullptr ? n.sender->name() : "?"));
    if (onNotify) onNotify(n);
  }
  std::vector<std::string> seen;
  std::function<void(const Notification&)> onNotify;
};

// One mouse event of a scripted gesture. A case in the table below is a list of these, sent in
// order to one window.
struct Step {
  InputEvent::Type type;
  Point at;
};

// Four rows of 20 pixels in a 100 by 80 window: ok at 0 to 19, off at 20 to 39, the container at
// 40 to 59, label at 60 to 79. The tests aim at these rows by number, so changing a height or the
// order moves their targets. Inside the container, glass comes after under and covers it, but lets
// the mouse through.
const std::string kButtons = windowLayout(R"(<VerticalLayout>
    <Button name="ok" height="20" />
    <Button name="off" height="20" enabled="false" />
    <Container height="20">
      <Button name="under" />
      <Control name="glass" mouse="false" />
    </Container>
    <Label name="label" height="20" />
  </VerticalLayout>)", "100,80");

TEST(Clicks, APressReleasedOverTheSameButtonClicks) {
  // The middle of each row, so y is 10, 30, 50 and 70. The point outside has y 200, well below the
  // 80 pixels of the window.
  constexpr Point ok{50, 10}, off{50, 30}, under{50, 50}, label{50, 70}, outside{50, 200};
  const struct {
    const char* what;
    std::vector<Step> steps;
    std::vector<std::string> clicks;
  } cases[] = {
      {"press and release over", {{InputEvent::kMouseDown, ok}, {InputEvent::kMouseUp, ok}}, {"click:ok"}},
      {"press, leave, release",
       {{InputEvent::kMouseDown, ok}, {InputEvent::kMouseMove, label}, {InputEvent::kMouseUp, label}}, {}},
      {"press, leave the window, come back, release",
       {{InputEvent::kMouseDown, ok}, {InputEvent::kMouseMove, outside}, {InputEvent::kMouseMove, ok},
        {InputEvent::kMouseUp, ok}},
       {"click:ok"}},
      {"released outside the window", {{InputEvent::kMouseDown, ok}, {InputEvent::kMouseUp, outside}}, {}},
      {"disabled", {{InputEvent::kMouseDown, off}, {InputEvent::kMouseUp, off}}, {}},
      {"through a mouse=false control", {{InputEvent::kMouseDown, under}, {InputEvent::kMouseUp, under}},
       {"click:under"}},
      {"pressed elsewhere, released over", {{InputEvent::kMouseDown, label}, {InputEvent::kMouseUp, ok}}, {}},
      {"the system takes the mouse", {{InputEvent::kMouseDown, ok}, {InputEvent::kCaptureLost, ok},
                                      {InputEvent::kMouseUp, ok}}, {}},
      {"a second press ends the first", {{InputEvent::kMouseDown, ok}, {InputEvent::kMouseDown, under},
                                         {InputEvent::kMouseUp, under}}, {"click:under"}},
      {"release without a press", {{InputEvent::kMouseUp, ok}}, {}},
  };
  for (const auto& c : cases) {
    // A new window and recorder per case, so a press left open by one case, such as the one
    // released outside, cannot turn into a click in the next.
    TestWindow t(kButtons);
    ASSERT_TRUE(t.loaded);
    Recorder recorder;
    t.window.addNotifier(&recorder);
    for (const Step& step : c.steps) t.window.handleEvent(InputEvent::mouse(step.type, step.at));
    // Compares the whole list and not just the clicks, so a notification of another type or a
    // second click fails the case too.
    EXPECT_EQ(recorder.seen, c.clicks) << c.what;
  }
}

TEST(Clicks, HotAndPushedFollowThePointer) {
  TestWindow t(kButtons);
  ASSERT_TRUE(t.loaded);
  auto* ok = t.window.findControlAs<CButtonUI>("ok");
  auto* off = t.window.findControlAs<CButtonUI>("off");
  t.window.handleEvent(InputEvent::mouse(InputEvent::kMouseMove, {5, 5}));
  EXPECT_TRUE(ok->isHot());
  EXPECT_EQ(t.window.hotControl(), ok);
  t.window.handleEvent(InputEvent::mouse(InputEvent::kMouseDown, {5, 5}));
  EXPECT_TRUE(ok->isPushed());
  // The pointer is now over off while the button is still down. The pressed button loses both
  // looks but stays the target, so coming back at y 5 pushes it again without a new press.
  t.window.handleEvent(InputEvent::mouse(InputEvent::kMouseMove, {5, 25}));
  EXPECT_FALSE(ok->isPushed());
  EXPECT_FALSE(ok->isHot());
  EXPECT_FALSE(off->isHot());  // the pressed button keeps the mouse
  t.window.handleEvent(InputEvent::mouse(InputEvent::kMouseMove, {5, 5}));
  EXPECT_TRUE(ok->isPushed());
  // The release ends the pushed look only. The pointer is still over the button, so it stays hot.
  t.window.handleEvent(InputEvent::mouse(InputEvent::kMouseUp, {5, 5}));
  EXPECT_FALSE(ok->isPushed());
  EXPECT_TRUE(ok->isHot());
  t.window.handleEvent(InputEvent::mouse(InputEvent::kMouseMove, {5, 25}));
  EXPECT_FALSE(ok->isHot());
  EXPECT_FALSE(off->isHot());  // disabled: no hot look
  t.window.handleEvent(InputEvent::mouse(InputEvent::kMouseMove, {5, 5}));
  // Leaving the window ends the hot look even though the event's own point still lies over ok: the
  // type of the event decides, not its position.
  t.window.handleEvent(InputEvent::mouse(InputEvent::kMouseLeave, {5, 5}));
  EXPECT_FALSE(ok->isHot());
}

TEST(Clicks, ReceiversMayChangeTheWindow) {
  TestWindow t(kButtons);
  ASSERT_TRUE(t.loaded);
  Recorder recorder;
  int clicks = 0;
  // Runs inside the handling of the release. It hides the very button that is being clicked and
  // changes another control's text, so the window has to finish the event with a tree that changed
  // under it.
  recorder.onNotify = [&](const Notification& n) {
    ++clicks;
    n.sender->setVisible(false);
    t.window.findControl("label")->setText("changed");
  };
  t.window.addNotifier(&recorder);
  t.window.handleEvent(InputEvent::mouse(InputEvent::kMouseDown, {5, 5}));
  t.window.handleEvent(InputEvent::mouse(InputEvent::kMouseUp, {5, 5}));
  EXPECT_EQ(clicks, 1);
  // A hidden control takes no room in the column, so off moves from 20 to 0 and now lies under the
  // same point. No explicit layout call is needed before asking for the control at a point.
  EXPECT_EQ(t.window.controlAt({5, 5})->name(), "off");  // the layout moved up
  t.window.handleEvent(InputEvent::mouse(InputEvent::kMouseMove, {5, 5}));

  // A receiver that rebuilds the window: the old tree is gone, nothing touches it.
  recorder.onNotify = [&](const Notification&) { ASSERT_TRUE(t.window.load("test.xml")); };
  // With ok hidden the container has moved up to 20 to 39, so y 25 now hits under. Its click
  // triggers the reload.
  t.window.handleEvent(InputEvent::mouse(InputEvent::kMouseDown, {5, 25}));
  t.window.handleEvent(InputEvent::mouse(InputEvent::kMouseUp, {5, 25}));
  // The earlier receiver had hidden ok, so finding it visible shows that the tree was really built
  // anew.
  EXPECT_TRUE(t.window.findControl("ok")->isVisible());
  t.window.handleEvent(InputEvent::mouse(InputEvent::kMouseMove, {5, 5}));
}

// The first table uses a fixture layout at a fixed client size, the second part a small layout
// whose caption edges can be checked to the pixel.
TEST(Caption, APressMovesTheWindowUnlessOverAButtonOrText) {
  TestWindow t(makeFixtureSkin(), "install.xml");
  ASSERT_TRUE(t.loaded);
  t.window.setClientSize({656, 475});
  const struct {
    const char* what;
    Point at;
    bool caption;
  } cases[] = {
      {"a Label", {100, 395}, true},
      {"an empty part of a layout", {10, 300}, true},
      {"the picture band", {10, 10}, true},
      {"the Install button", {300, 320}, false},
      {"the minimise button", {590, 20}, false},
      {"a title-strip spacer", {100, 20}, true},
      {"below the drag area", {10, 420}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(t.window.isCaptionAt(c.at), c.caption) << c.what;

  // The insert at 7 puts the attribute right after "<Window", which is seven characters long. In a
  // 100 pixel wide window the caption 10,0,20,30 covers x 10 to 79 and y 0 to 29: the third number
  // is a distance from the right edge, the fourth a height from the top. The Text spans x 0 to 29,
  // the Progress 30 to 59, the Label the rest.
  TestWindow box(windowLayout(R"(<HorizontalLayout>
      <Text name="t" width="30" />
      <Progress width="30" height="30" mouse="false" />
      <Label />
    </HorizontalLayout>)", "100,50") .insert(7, " caption=\"10,0,20,30\""));
  ASSERT_TRUE(box.loaded) << box.loaded.description();
  EXPECT_FALSE(box.window.isCaptionAt({15, 5}));  // over the Text
  EXPECT_TRUE(box.window.isCaptionAt({35, 5}));   // the Progress is transparent
  // The last pixel inside on both axes: x is 100 - 20 - 1 and y is 30 - 1. The next two checks to
  // the right and below step just over these limits.
  EXPECT_TRUE(box.window.isCaptionAt({79, 29}));
  EXPECT_FALSE(box.window.isCaptionAt({80, 5}));  // within 20 of the right edge
  EXPECT_FALSE(box.window.isCaptionAt({5, 5}));   // left of 10
  EXPECT_FALSE(box.window.isCaptionAt({50, 30}));
}

TEST(Caption, ResizeBorders) {
  // Four pixels on each side of a 100 by 50 window: the right border starts at x 96 and the bottom
  // one at y 46. A point in two borders at once gives the corner.
  TestWindow t(windowLayout("<Control />", "100,50").insert(7, " sizebox=\"4,4,4,4\""));
  ASSERT_TRUE(t.loaded);
  EXPECT_EQ(t.window.frameEdgeAt({0, 0}), FrameEdge::kTopLeft);
  EXPECT_EQ(t.window.frameEdgeAt({99, 49}), FrameEdge::kBottomRight);
  EXPECT_EQ(t.window.frameEdgeAt({50, 2}), FrameEdge::kTop);
  EXPECT_EQ(t.window.frameEdgeAt({97, 20}), FrameEdge::kRight);
  EXPECT_EQ(t.window.frameEdgeAt({50, 20}), FrameEdge::kNone);
  // With zero borders even the corner pixel is no frame edge, so such a window offers no place to
  // resize it.
  TestWindow fixed(windowLayout("<Control />", "100,50").insert(7, " sizebox=\"0,0,0,0\""));
  EXPECT_EQ(fixed.window.frameEdgeAt({0, 0}), FrameEdge::kNone);
}

// Builds a fresh window on the licence layout for each test, so scroll positions and dragged
// heights do not carry over. document() relies on the column being the second child of the root.
class Licence : public ::testing::Test {
 protected:
  Licence() : t(makeFixtureSkin(), "eula.xml") {}

  void send(InputEvent::Type type, Point at) { t.window.handleEvent(InputEvent::mouse(type, at)); }
  void click(Point at) {
    send(InputEvent::kMouseDown, at);
    send(InputEvent::kMouseUp, at);
  }
  // The column of lines, under the header strip.
  CContainerUI* document() { return t.window.root()->asContainer()->childAt(1)->asContainer(); }

  TestWindow t;
};

TEST_F(Licence, TheDragStripChangesTheColumnsHeight) {
  ASSERT_TRUE(t.loaded);
  // The column spans y 43 to 543 at first, and the strip is its last 4 pixels, 540 to 543. So 542
  // is on it and 530 is not.
  EXPECT_EQ(t.window.cursorAt({100, 542}), Cursor::kSizeNS);
  EXPECT_EQ(t.window.cursorAt({100, 530}), Cursor::kArrow);
  send(InputEvent::kMouseDown, {100, 542});
  send(InputEvent::kMouseMove, {100, 502});
  t.window.layoutIfNeeded();
  // The pointer went 40 pixels up, so the bottom edge goes from 544 to 504 while the top stays at
  // 43. The new height shows in the position once the layout has run.
  EXPECT_EQ(document()->pos(), (Rect{11, 43, 759, 504}));
  send(InputEvent::kMouseMove, {100, -1000});
  t.window.layoutIfNeeded();
  EXPECT_EQ(document()->pos().height(), 4);  // never smaller than the strip
  send(InputEvent::kMouseUp, {100, -1000});
  // After the release the pointer no longer drags, so this move must leave the height alone.
  send(InputEvent::kMouseMove, {100, 300});
  t.window.layoutIfNeeded();
  EXPECT_EQ(document()->pos().height(), 4);
}

TEST_F(Licence, WheelArrowsRailAndThumbScroll) {
  ASSERT_TRUE(t.loaded);
  t.window.layoutIfNeeded();
  const int range = document()->scrollRange();
  // The content is 30 + 20 + 402 lines of 16 pixels, 6482 in all. Less the visible 501 that leaves
  // 5981 to scroll.
  ASSERT_EQ(range, 30 + 20 + 402 * 16 - 501);
  t.window.handleEvent(InputEvent::wheel({300, 300}, -120));  // over a line: bubbles to the column
  // One wheel notch of 120 scrolls three lines of 16 pixels. The two notches back would reach -48
  // and stop at 0.
  EXPECT_EQ(document()->scrollPos(), 48);
  t.window.handleEvent(InputEvent::wheel({300, 300}, 240));
  EXPECT_EQ(document()->scrollPos(), 0);
  EXPECT_FALSE(t.window.handleEvent(InputEvent::wheel({300, 10}, -120)));  // the header does not scroll

  // The arrows are 8 pixels high, so this one spans 536 to 543. Clicking at 537 stays above the
  // drag strip, which starts at 540 and would take the press.
  click({755, 537});  // down arrow (its lower half is the drag strip)
  EXPECT_EQ(document()->scrollPos(), 16);
  click({755, 45});  // up arrow
  EXPECT_EQ(document()->scrollPos(), 0);
  click({755, 300});  // the rail below the thumb: one page
  // A page is the visible height of 501. The thumb then starts near y 88, so 55 in the next click
  // lies on the rail above it.
  EXPECT_EQ(document()->scrollPos(), 501);
  click({755, 55});  // the rail above it
  EXPECT_EQ(document()->scrollPos(), 0);

  // The thumb: 37 pixels on a 485-pixel rail, so 448 pixels of travel.
  send(InputEvent::kMouseDown, {755, 60});
  // 112 pixels down is a quarter of the 448 of travel, which gives 1495 of 5981 after integer
  // division. The x of 300 is far off the bar: the thumb keeps the mouse while it is held.
  send(InputEvent::kMouseMove, {300, 172});
  EXPECT_EQ(document()->scrollPos(), 112 * range / 448);
  send(InputEvent::kMouseMove, {755, 5000});
  EXPECT_EQ(document()->scrollPos(), range);
  send(InputEvent::kMouseUp, {755, 5000});
  t.window.layoutIfNeeded();
  // Scrolling moves the children themselves: at the end of the range the first one starts 5981
  // pixels above the column's top at 43.
  EXPECT_EQ(document()->childAt(0)->pos().top, 43 - range);
}

TEST(Editing, TheFolderFieldTakesTypingAndLeavesEnterToTheWindow) {
  TestWindow t(makeFixtureSkin(), "install.xml");
  ASSERT_TRUE(t.loaded);
  t.window.setClientSize({656, 475});
  auto* edit = t.window.findControlAs<CRichEditUI>("edit_dir");
  edit->setText("C:\\Program Files (x86)");
  // Past the end of the text: the press puts the caret there.
  t.window.handleEvent(InputEvent::mouse(InputEvent::kMouseDown, {400, 450}));
  t.window.handleEvent(InputEvent::mouse(InputEvent::kMouseUp, {400, 450}));
  EXPECT_EQ(t.window.focusedControl(), edit);
  EXPECT_EQ(t.window.cursorAt({200, 450}), Cursor::kIBeam);

  // Six backspaces remove " (x86)", the space included. This only works with the caret at the end,
  // where the press above put it.
  for (int i = 0; i < 6; ++i) t.window.handleEvent(InputEvent::keyDown(Key::kBackspace));
  for (const char c : std::string("\\Apps")) t.window.handleEvent(InputEvent::character(static_cast<unsigned char>(c)));
  EXPECT_EQ(edit->text(), "C:\\Program Files\\Apps");
  t.window.handleEvent(InputEvent::keyDown(Key::kHome));
  // Home and Delete remove the drive letter and D takes its place, which checks editing at the
  // front of the text.
  t.window.handleEvent(InputEvent::keyDown(Key::kDelete));
  t.window.handleEvent(InputEvent::character('D'));
  t.window.handleEvent(InputEvent::keyDown(Key::kEnd));
  t.window.handleEvent(InputEvent::character(0x4E2D));
  // One Left passes the whole character, though it takes three bytes in UTF-8, so the exclamation
  // mark lands before it and not inside its bytes. The backspace further down likewise removes all
  // three bytes at once.
  t.window.handleEvent(InputEvent::keyDown(Key::kLeft));
  t.window.handleEvent(InputEvent::character('!'));
  EXPECT_EQ(edit->text(), "D:\\Program Files\\Apps!\xE4\xB8\xAD");
  t.window.handleEvent(InputEvent::keyDown(Key::kRight));
  t.window.handleEvent(InputEvent::keyDown(Key::kBackspace));
  EXPECT_EQ(edit->text(), "D:\\Program Files\\Apps!");
  // False means the field did not use the key, so the host can treat Enter as its own. The
  // carriage return character that goes with it must be refused too, or it would end up in the
  // folder name.
  EXPECT_FALSE(t.window.handleEvent(InputEvent::keyDown(Key::kReturn)));
  EXPECT_FALSE(t.window.handleEvent(InputEvent::character('\r')));
  EXPECT_EQ(edit->text(), "D:\\Program Files\\Apps!");
  t.paint();  // with the caret

  // A press on an empty part of the layout takes the focus away, and with no focused control a
  // typed character is reported as unhandled.
  t.window.handleEvent(InputEvent::mouse(InputEvent::kMouseDown, {10, 300}));
  EXPECT_EQ(t.window.focusedControl(), nullptr);
  EXPECT_FALSE(t.window.handleEvent(InputEvent::character('x')));
}

TEST(Editing, MultiLineFieldsBreakLinesAsAllowed) {
  TestWindow t(windowLayout(R"(<VerticalLayout>
      <RichEdit name="notes" height="40" wantctrlreturn="true" />
      <RichEdit name="strict" height="40" wantreturn="false" />
    </VerticalLayout>)"));
  ASSERT_TRUE(t.loaded);
  auto* notes = t.window.findControlAs<CRichEditUI>("notes");
  t.window.handleEvent(InputEvent::mouse(InputEvent::kMouseDown, {5, 5}));
  EXPECT_TRUE(t.window.handleEvent(InputEvent::keyDown(Key::kReturn)));
  // The second argument marks Ctrl as held, which wantctrlreturn allows here. Each of the two keys
  // adds one line break, hence two in the text.
  EXPECT_TRUE(t.window.handleEvent(InputEvent::keyDown(Key::kReturn, true)));
  EXPECT_EQ(notes->text(), "\n\n");
  t.window.handleEvent(InputEvent::mouse(InputEvent::kMouseDown, {5, 45}));
  // With wantreturn="false" the field passes on a plain Return even though it can hold several
  // lines.
  EXPECT_FALSE(t.window.handleEvent(InputEvent::keyDown(Key::kReturn)));
  // Disabled after it had been used: a press on it must not give it the focus again.
  notes->setEnabled(false);
  t.window.handleEvent(InputEvent::mouse(InputEvent::kMouseDown, {5, 5}));
  EXPECT_NE(t.window.focusedControl(), notes);
}

}  // namespace
