// Editing in RichEdit fields of a real window: the host's mouse, keys,
// typed characters and clipboard, measured in GDI's glyphs.
#include <gtest/gtest.h>

#include <string>

#include "base/win_handles.h"
#include "tests/toolkit_win32/fixture_window.h"
#include "tests/toolkit_win32/host_fixture.h"
#include "toolkit/controls/rich_edit.h"
#include "toolkit/win32/encoding.h"

namespace {

using Modifiers = int;
// Bits, so one value can hold both: kCtrl | kShift is 3, and key() tests each bit on its own.
// click() looks only at kShift.
constexpr Modifiers kNone = 0;
constexpr Modifiers kCtrl = 1;
constexpr Modifiers kShift = 2;

// fields.xml: single (y 0..24, full width, autohscroll), fixed (y 24..48,
// 80 wide), notes (y 48..108, 100 wide, multi-line, wraps), wide (y
// 108..168, multi-line with autohscroll, Ctrl+Enter only). Inset 2 all round.
class Fields : public ::testing::Test {
 protected:
  void SetUp() override {
    parkPointer();
    ASSERT_NE(window.createPopup(), nullptr);
    window.showWindow();
    // box() and the click positions worked out from it read the fields' rectangles, so the layout
    // must have run before a test body starts.
    window.ui().layoutIfNeeded();
  }

  // The name must be that of a RichEdit in the layout, because the result is dereferenced at once.
  CRichEditUI& field(const char* name) { return *window.ui().findControlAs<CRichEditUI>(name); }
  // The part of the field that holds text, in client coordinates: "fixed" spans x 0..80, so its
  // box runs from 2 to 78 and is 76 wide.
  Rect box(const char* name) { return field(name).pos().deflate({2, 2, 2, 2}); }
  // Uses the window's own measurer, so expected positions follow the font actually in use instead
  // of fixed pixel counts.
  int width(std::string_view text) { return window.ui().textMeasurer().measureText(text, window.ui().font(-1)).width; }

  void mouse(UINT message, Point at, WPARAM keys = 0) {
    window.sendMessage(message, keys, MAKELPARAM(at.x, at.y));
  }
  void click(Point at, Modifiers modifiers = kNone) {
    const WPARAM keys = MK_LBUTTON | ((modifiers & kShift) ? MK_SHIFT : 0);
    mouse(WM_LBUTTONDOWN, at, keys);
    // The key mask of a button-up message describes the state after the release, so MK_LBUTTON
    // goes while a held Shift stays.
    mouse(WM_LBUTTONUP, at, keys & ~MK_LBUTTON);
  }
  // A key pressed with the thread's keyboard state showing the modifiers.
  void key(WPARAM virtualKey, Modifiers modifiers = kNone) {
    BYTE state[256] = {};
    GetKeyboardState(state);
    BYTE pressed[256];
    std::copy(state, state + 256, pressed);
    // The high bit marks a key as down. Both modifiers are written outright, so a Ctrl or Shift in
    // the copied state cannot change a case.
    pressed[VK_CONTROL] = (modifiers & kCtrl) ? 0x80 : 0;
    pressed[VK_SHIFT] = (modifiers & kShift) ? 0x80 : 0;
    SetKeyboardState(pressed);
    window.sendMessage(WM_KEYDOWN, virtualKey, 1);
    // Put back, or Ctrl would still seem held in later messages. A sent WM_KEYDOWN skips the
    // message loop and so brings no WM_CHAR; text has to go through type().
    SetKeyboardState(state);
  }
  void type(std::string_view ascii) {
    for (const char c : ascii) window.sendMessage(WM_CHAR, static_cast<unsigned char>(c), 1);
  }
  // A click just inside the right edge, on the first line, puts the caret behind any text that
  // ends before it. The key tests count on starting from the end of the text.
  void focus(const char* name) { click({box(name).right - 1, box(name).top + 2}); }

  static void setClipboard(const std::wstring& text) {
    const ScopedClipboard clipboard(nullptr);
    ASSERT_TRUE(clipboard);
    EmptyClipboard();
    // The clipboard wants movable memory, and the extra character is the terminating zero.
    ScopedGlobal memory(GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t)));
    {
      // The inner block ends the lock before the handle is given to the clipboard.
      const ScopedGlobalLock locked(memory.get());
      ASSERT_TRUE(locked);
      std::copy(text.c_str(), text.c_str() + text.size() + 1, locked.as<wchar_t>());
    }
    // On success the system owns the memory and take() gives it up; on failure it stays with the
    // ScopedGlobal.
    if (SetClipboardData(CF_UNICODETEXT, memory.get()) != nullptr) (void)memory.take();
  }
  static std::wstring clipboard() {
    const ScopedClipboard open(nullptr);
    // The handle still belongs to the clipboard, so it is locked and copied from but not freed.
    // The markers returned on failure show up in a failed comparison.
    const HANDLE data = GetClipboardData(CF_UNICODETEXT);
    if (data == nullptr) return L"<none>";
    const ScopedGlobalLock locked(data);
    if (!locked) return L"<unlocked>";
    return std::wstring(locked.as<const wchar_t>());
  }

  FixtureWindow window{"fields.xml"};
};

TEST_F(Fields, TheMousePlacesTheCaretAndSelects) {
  CRichEditUI& single = field("single");
  single.setText("Hello world");
  const Rect text = box("single");
  const int y = text.top + 5;
  const int afterHello = text.left + width("Hello");

  // One pixel past the "o" is nearer to the boundary after "Hello" than to the next one, so the
  // caret goes to 5.
  click({afterHello + 1, y});
  EXPECT_EQ(single.caret(), 5u);
  click({text.left, y});
  EXPECT_EQ(single.caret(), 0u);
  click({text.right - 1, y});
  EXPECT_EQ(single.caret(), 11u);

  // Press, drag, release: a selection.
  mouse(WM_LBUTTONDOWN, {text.left + 1, y}, MK_LBUTTON);
  // The press near the left edge anchors the selection at 0, and the move with the button held
  // takes its other end to 5.
  mouse(WM_MOUSEMOVE, {afterHello, y}, MK_LBUTTON);
  mouse(WM_LBUTTONUP, {afterHello, y});
  EXPECT_EQ(single.selectedText(), "Hello");
  // Shift+click moves the caret end only.
  click({text.right - 1, y}, kShift);
  EXPECT_EQ(single.selectedText(), "Hello world");
  // A double click takes the word.
  mouse(WM_LBUTTONDOWN, {text.left + width("Hello wo"), y}, MK_LBUTTON);
  mouse(WM_LBUTTONUP, {text.left + width("Hello wo"), y});
  // Windows sends the second press of a double click as WM_LBUTTONDBLCLK, after a complete first
  // click. The point lies after "Hello wo", index 8, inside "world" (6..11).
  mouse(WM_LBUTTONDBLCLK, {text.left + width("Hello wo"), y}, MK_LBUTTON);
  mouse(WM_LBUTTONUP, {text.left + width("Hello wo"), y});
  EXPECT_EQ(single.selectedText(), "world");
  EXPECT_EQ(window.ui().focusedControl(), &single);
}

TEST_F(Fields, KeysMoveSelectAndDelete) {
  // Every case starts with the caret at 13, the end of "one two-three". Three Ctrl+Left steps pass
  // "three", "-" and "two" and reach 4, so Ctrl+Shift+Right selects 4..7. In the collapse case,
  // Shift+Right twice selects "on"; the plain Right then goes to the selection's end at 2, not on
  // to 3, so "_" lands before the "e".
  const struct {
    const char* what;
    std::vector<std::pair<WPARAM, Modifiers>> keys;
    std::string typed;
    std::string text;
    std::string selected;
  } cases[] = {
      {"Shift+Home selects the line, typing replaces it", {{VK_HOME, kShift}}, "x", "x", ""},
      {"Ctrl+Left by words and punctuation",
       {{VK_LEFT, kCtrl}, {VK_LEFT, kCtrl}, {VK_LEFT, kCtrl}, {VK_RIGHT, kCtrl | kShift}}, "", "one two-three", "two"},
      {"Shift+arrows, then an arrow collapses", {{VK_HOME, kNone}, {VK_RIGHT, kShift}, {VK_RIGHT, kShift}, {VK_RIGHT, kNone}}, "_",
       "on_e two-three", ""},
      {"Backspace and Delete", {{VK_BACK, kNone}, {VK_HOME, kNone}, {VK_DELETE, kNone}}, "", "ne two-thre", ""},
      {"Ctrl+Backspace takes a word", {{VK_BACK, kCtrl}}, "", "one two-", ""},
      {"Ctrl+A and Delete", {{'A', kCtrl}, {VK_DELETE, kNone}}, "", "", ""},
      {"Enter is the window's", {{VK_RETURN, kNone}}, "", "one two-three", ""},
  };
  for (const auto& c : cases) {
    CRichEditUI& single = field("single");
    single.setText("one two-three");
    // After setText(), so that the click places the caret behind the new text and drops what the
    // previous case left selected.
    focus("single");
    for (const auto& [virtualKey, modifiers] : c.keys) key(virtualKey, modifiers);
    type(c.typed);
    EXPECT_EQ(single.text(), c.text) << c.what;
    EXPECT_EQ(single.selectedText(), c.selected) << c.what;
  }
}

TEST_F(Fields, TheClipboardCopiesCutsAndPastes) {
  CRichEditUI& single = field("single");
  single.setText("alpha beta");
  focus("single");
  key('A', kCtrl);
  key('C', kCtrl);
  EXPECT_EQ(clipboard(), L"alpha beta");
  key(VK_LEFT, kCtrl);  // collapse to the start...
  key(VK_HOME);
  // The word step takes the space after the word too, from 0 to 6, which is why the cut leaves
  // "beta" without a leading space.
  key(VK_RIGHT, kCtrl | kShift);  // ...and select "alpha "
  key('X', kCtrl);
  EXPECT_EQ(single.text(), "beta");
  EXPECT_EQ(clipboard(), L"alpha ");
  key(VK_END);
  key('V', kCtrl);
  EXPECT_EQ(single.text(), "betaalpha ");
  key(VK_HOME, kShift);
  // Ctrl+Insert, Shift+Delete and Shift+Insert are the other keys for copy, cut and paste.
  key(VK_INSERT, kCtrl);
  EXPECT_EQ(clipboard(), L"betaalpha ");
  key(VK_DELETE, kShift);
  EXPECT_EQ(single.text(), "");
  key(VK_INSERT, kShift);
  EXPECT_EQ(single.text(), "betaalpha ");

  // Line breaks: a single-line field takes the first line, a multi-line
  // one all of them; other control characters go.
  setClipboard(L"C:\\\u4E2D\u6587\r\nsecond\x01 line");
  single.setText({});
  // The focus has not moved since the start of the test, so this paste still goes to the
  // single-line field.
  key('V', kCtrl);
  EXPECT_EQ(single.text(), "C:\\\xE4\xB8\xAD\xE6\x96\x87");
  CRichEditUI& notes = field("notes");
  focus("notes");
  key('V', kCtrl);
  // CR LF has become one "\n", and the 0x01 inside "second line" is gone.
  EXPECT_EQ(notes.text(), "C:\\\xE4\xB8\xAD\xE6\x96\x87\nsecond line");
  // Copied line breaks go out as CR LF.
  key('A', kCtrl);
  key('C', kCtrl);
  EXPECT_EQ(clipboard(), L"C:\\\u4E2D\u6587\r\nsecond line");
}

TEST_F(Fields, AFieldWithoutAutohscrollTakesWhatItShows) {
  CRichEditUI& fixed = field("fixed");
  focus("fixed");
  type(std::string(60, 'W'));
  const size_t taken = fixed.text().size();
  // The lower bound keeps an empty field from passing the width checks; the upper one shows that
  // typing was cut off.
  EXPECT_GT(taken, 2u);
  EXPECT_LT(taken, 60u);
  EXPECT_LE(width(fixed.text()), box("fixed").width());
  // Together with the line before, this pins the exact stop: the text fits, and one more "W" would
  // not.
  EXPECT_GT(width(fixed.text() + "W"), box("fixed").width());
  // Pasting fills up to the edge too; code sets any text.
  key('A', kCtrl);
  setClipboard(L"iiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiii");
  // Everything is selected, so the narrow letters replace the "W"s and the limit is measured
  // afresh with another glyph width.
  key('V', kCtrl);
  EXPECT_LE(width(fixed.text()), box("fixed").width());
  EXPECT_GT(width(fixed.text() + "i"), box("fixed").width());
  fixed.setText(std::string(60, 'W'));
  EXPECT_EQ(fixed.text().size(), 60u);
}

TEST_F(Fields, AutohscrollKeepsTheCaretInView) {
  CRichEditUI& single = field("single");
  focus("single");
  type(std::string(80, 'm'));
  EXPECT_EQ(single.text().size(), 80u);
  const Rect text = box("single");
  Rect caret = single.caretRect();
  EXPECT_GE(caret.left, text.left);
  // The right edge is exclusive: a caret at text.right would already be outside.
  EXPECT_LT(caret.left, text.right);
  key(VK_HOME);
  caret = single.caretRect();
  // Home must undo the scrolling completely, not just bring the caret back inside the box.
  EXPECT_EQ(caret.left, text.left);
}

TEST_F(Fields, MultiLineFieldsWrapBreakAndMoveByLines) {
  CRichEditUI& notes = field("notes");
  focus("notes");
  type("one two three four five six");
  const Rect text = box("notes");
  Rect caret = notes.caretRect();
  // The caret is as tall as its line, which gives the step that Up is expected to make.
  const int lineHeight = caret.height();
  EXPECT_GE(caret.top, text.top + lineHeight);  // wrapped onto a later line
  key(VK_UP);
  EXPECT_EQ(notes.caretRect().top, caret.top - lineHeight);
  // Up left the caret in an earlier line; without this the break would go into the middle of the
  // text.
  key(VK_END, kCtrl);
  key(VK_RETURN);
  key(VK_RETURN, kCtrl);  // notes: Enter only
  // A single "\n" for two key presses shows that Ctrl+Enter added nothing here.
  EXPECT_EQ(notes.text(), "one two three four five six\n");

  CRichEditUI& wide = field("wide");
  focus("wide");
  type("one two three four five six");
  EXPECT_EQ(wide.caretRect().top, box("wide").top);  // scrolls sideways, no wrap
  key(VK_RETURN);
  key(VK_RETURN, kCtrl);  // wide: Ctrl+Enter only
  EXPECT_EQ(wide.text(), "one two three four five six\n");
}

TEST_F(Fields, CharactersOfTheCodePageAndTheImeArrive) {
  CRichEditUI& single = field("single");
  focus("single");
  // Whatever the ANSI code page, a byte of its upper half arrives as the
  // character it stands for there.
  const char upper = static_cast<char>(0xE9);
  wchar_t expected = 0;
  ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, &upper, 1, &expected, 1), 1);
  window.sendMessage(WM_CHAR, 0xE9, 1);
  // A character composed by an input method comes in a message of its own, not as WM_CHAR.
  window.sendMessage(WM_IME_CHAR, 'z', 1);
  EXPECT_EQ(single.text(), toUtf8(std::wstring(1, expected)) + "z");
  // Control characters (Ctrl+letters) do not.
  window.sendMessage(WM_CHAR, 0x01, 1);
  // 0x01 and 0x16 are what Ctrl+A and Ctrl+V yield as characters; taken as text, they would follow
  // each shortcut into the field.
  window.sendMessage(WM_CHAR, 0x16, 1);
  EXPECT_EQ(single.text(), toUtf8(std::wstring(1, expected)) + "z");
}

}  // namespace
