/*
 * Edits, lays out and paints a UTF-8 text field. handleEvent turns mouse, key and character input
 * into calls of moveCaret, setSelection or replaceSelection, each of which scrolls the caret into
 * view and repaints. They share the text, caret_ and anchor_, which are byte offsets with the
 * selection between them, and the two scroll positions. Lines are not stored: lines() works them
 * out afresh whenever hit testing, scrolling, caret movement or painting needs them, so an edit
 * leaves no old layout behind.
 */
#include "toolkit/controls/rich_edit.h"

#include <algorithm>
#include <string>

#include "toolkit/paint/compositor.h"
#include "toolkit/window.h"

namespace {

// The wheelDelta of one notch, which scrolls three lines; smaller deltas scroll a proportional
// part.
constexpr int kWheelNotch = 120;

// UTF-8 bytes of the form 10xxxxxx continue a character. The caret and cutting code relies on this
// test to avoid splitting one.
bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Encodes one code point in one to four bytes: 0xE9 becomes C3 A9, 0x20AC becomes E2 82 AC. It
// does not check its input; the kChar case rejects surrogates and values above 0x10FFFF first.
std::string utf8(uint32_t codepoint) {
  std::string out;
  if (codepoint < 0x80) {
    out += static_cast<char>(codepoint);
  } else if (codepoint < 0x800) {
    out += static_cast<char>(0xC0 | (codepoint >> 6));
    out += static_cast<char>(0x80 | (codepoint & 0x3F));
  } else if (codepoint < 0x10000) {
    out += static_cast<char>(0xE0 | (codepoint >> 12));
    out += static_cast<char>(0x80 | ((codepoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codepoint & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (codepoint >> 18));
    out += static_cast<char>(0x80 | ((codepoint >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((codepoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codepoint & 0x3F));
  }
  return out;
}

size_t characterCount(std::string_view text) {
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) { return !isContinuation(c); }));
}

// The byte offsets where the characters of `text` start, and its end.
std::vector<size_t> boundaries(std::string_view text) {
  // There is always at least one entry, so callers can take size() - 1 as the last index. Empty
  // text gives {0}; a one-byte character followed by a two-byte one gives {0, 1, 3}.
  std::vector<size_t> starts{0};
  for (size_t i = 1; i < text.size(); ++i) {
    if (!isContinuation(text[i])) starts.push_back(i);
  }
  if (!text.empty()) starts.push_back(text.size());
  return starts;
}

// The longest prefix of `text`, in whole characters, for which `fits` holds
// (widths only grow with the prefix, so a search finds it).
template <typename Fits>
size_t longestFitting(std::string_view text, Fits fits) {
  const std::vector<size_t> at = boundaries(text);
  const size_t last = at.size() - 1;
  // The whole text is tried first, as the common short text then costs a single measurement.
  if (fits(at[last])) return at[last];
  if (!fits(0)) return 0;
  // Galloping first: a line of a long text ends near its start.
  size_t good = 0;
  size_t step = 1;
  while (good + step < last && fits(at[good + step])) {
    good += step;
    step *= 2;
  }
  // From here `good` is an index that fits and `bad` one that does not, and halving the gap keeps
  // it so. If 10 of 100 characters fit, the gallop accepts 1, 3 and 7 and fails at 15; the search
  // between 7 and 15 then ends at 10.
  size_t bad = std::min(good + step, last);
  while (bad - good > 1) {
    const size_t middle = good + (bad - good) / 2;
    (fits(at[middle]) ? good : bad) = middle;
  }
  return at[good];
}

enum class CharClass { kBlank, kBreak, kWord, kPunctuation };

// Expects `at` to be the start of a character and below text.size(). Only the first byte is looked
// at, which is enough because every multi-byte character counts as part of a word.
CharClass classAt(std::string_view text, size_t at) {
  const auto c = static_cast<unsigned char>(text[at]);
  if (c == ' ' || c == '\t') return CharClass::kBlank;
  if (c == '\n') return CharClass::kBreak;
  // Setting bit 0x20 folds ASCII capitals onto small letters, so one range test covers both.
  if (c >= 0x80 || c == '_' || (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z')) {
    return CharClass::kWord;
  }
  return CharClass::kPunctuation;
}

// What a field takes from the clipboard: CR LF and lone CR become line
// breaks (a single-line field stops at the first), other control
// characters go.
std::string cleanPaste(std::string_view text, bool multiline) {
  std::string clean;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      if (!multiline) break;
      // Steps over the LF of a CR LF pair, so that it gives one break and not two.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      // "a", CR, LF, "b" becomes "a\nb" in a multi-line field and just "a" in a single-line one.
      clean += '\n';
    } else if (c == '\t' || (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F)) {
      clean += c;
    }
  }
  return clean;
}

}  // namespace

bool CRichEditUI::setAttribute(std::string_view name, std::string_view value) {
  if (name == "multiline") {
    multiline_ = parseBool(value);
  } else if (name == "autohscroll") {
    autoHScroll_ = parseBool(value);
  } else if (name == "wantreturn") {
    wantReturn_ = parseBool(value);
  } else if (name == "wantctrlreturn") {
    wantCtrlReturn_ = parseBool(value);
  } else if (name == "textcolor") {
    textColor_ = parseColor(value);
  } else if (name == "font") {
    font_ = parseInteger(value);
  } else {
    // Returns without the repaint below, leaving that to the base class for the names it handles.
    return CContainerUI::setAttribute(name, value);
  }
  invalidate();
  return true;
}

void CRichEditUI::setText(std::string_view text) {
  // The base must store the text first, since the caret is placed at the end of the new text.
  CContainerUI::setText(text);
  caret_ = anchor_ = this->text().size();
  scrollX_ = scrollY_ = 0;
  selecting_ = false;
  // Only a focused field scrolls to its caret; any other shows the beginning of the text, although
  // the caret stands at its end.
  if (focused_) ensureCaretVisible();
}

std::string CRichEditUI::selectedText() const {
  return text().substr(selectionStart(), selectionEnd() - selectionStart());
}

// Accepts any offsets: those beyond the text move to its end, and one inside a character moves
// back to its start. For a text of one two-byte character, offset 1 becomes 0.
void CRichEditUI::setSelection(size_t anchor, size_t caret) {
  const std::string& t = text();
  const auto start = [&](size_t at) {
    at = std::min(at, t.size());
    while (at > 0 && at < t.size() && isContinuation(t[at])) --at;
    return at;
  };
  anchor_ = start(anchor);
  caret_ = start(caret);
  ensureCaretVisible();
  invalidate();
}

Cursor CRichEditUI::cursorAt(Point /*point*/) const { return Cursor::kIBeam; }

// Needs an attached window, and so does lineHeight, which builds on it.
const Font& CRichEditUI::font() const { return window()->font(font_); }

int CRichEditUI::lineHeight() const {
  // At least 1, because offsetAt and paintText divide by it.
  return std::max(1, window()->measureText({}, font()).height);
}

// Measures the stretch as one string instead of adding up characters. An empty or reversed stretch
// is 0 wide and needs no window.
int CRichEditUI::widthOf(size_t from, size_t to) const {
  if (to <= from) return 0;
  return window()->measureText(std::string_view(text()).substr(from, to - from), font()).width;
}

// Splits the text at line breaks and, without horizontal scrolling, also at the width of the text
// box. A line's end leaves out its '\n', while a wrapped line ends exactly where the next one
// starts. The result is never empty: an empty text gives {0, 0}, and a text ending in '\n' gets an
// empty last line for the caret.
std::vector<CRichEditUI::Line> CRichEditUI::lines() const {
  const std::string& t = text();
  if (!multiline_) return {{0, t.size()}};
  std::vector<Line> all;
  const int width = textBox().width();
  // A box without width would put each character on a line of its own, so it is not wrapped at
  // all.
  const bool wrap = !autoHScroll_ && width > 0;
  size_t start = 0;
  while (true) {
    size_t end = t.find('\n', start);
    if (end == std::string::npos) end = t.size();
    size_t lineStart = start;
    while (wrap) {
      const std::string_view rest = std::string_view(t).substr(lineStart, end - lineStart);
      const size_t fit = lineStart + longestFitting(rest, [&](size_t bytes) {
        return widthOf(lineStart, lineStart + bytes) <= width;
      });
      if (fit >= end) break;
      // After the last blank that fits; a word wider than the field breaks
      // where it must, after one character at least.
      size_t breakAt = fit;
      // The search includes the byte at `fit`, so a blank just past the edge stays on this line
      // instead of starting the next.
      const size_t blank = t.find_last_of(" \t", fit);
      if (blank != std::string::npos && blank >= lineStart) breakAt = blank + 1;
      // Guarantees progress: if not even one character fits, the line still takes one, or the loop
      // would never end.
      if (breakAt <= lineStart) breakAt = nextCharacter(lineStart);
      all.push_back({lineStart, breakAt});
      lineStart = breakAt;
    }
    all.push_back({lineStart, end});
    if (end >= t.size()) break;
    // Skips the '\n' itself, which belongs to no line.
    start = end + 1;
  }
  return all;
}

// Finds the last line that starts at or before `offset`. At a wrap the offset is both an end and a
// start, and the later line wins: with lines {0, 6} and {6, 11}, offset 6 is on the second.
size_t CRichEditUI::lineOf(const std::vector<Line>& all, size_t offset) const {
  const auto after = std::upper_bound(all.begin(), all.end(), offset,
                                      [](size_t value, const Line& line) { return value < line.start; });
  return after == all.begin() ? 0 : static_cast<size_t>(after - all.begin()) - 1;
}

// Finds the character boundary nearest to `x`, measured from the start of the line in unscrolled
// pixels. An `x` past the text gives the line's end.
size_t CRichEditUI::offsetAtX(const Line& line, int x) const {
  const std::string& t = text();
  if (x <= 0) return line.start;
  const std::vector<size_t> at = boundaries(std::string_view(t).substr(line.start, line.end - line.start));
  const auto widthAt = [&](size_t index) { return widthOf(line.start, line.start + at[index]); };
  size_t good = 0;
  size_t bad = at.size() - 1;
  size_t chosen = line.end;
  if (widthAt(bad) > x) {
    while (bad - good > 1) {
      const size_t middle = good + (bad - good) / 2;
      (widthAt(middle) <= x ? good : bad) = middle;
    }
    // `x` now lies between two neighbouring boundaries and goes to the nearer, the left one on a
    // tie. With boundaries at 20 and 28, an `x` of 23 is 3 from the left and 5 from the right, so
    // 20 is chosen.
    chosen = line.start + (x - widthAt(good) <= widthAt(bad) - x ? at[good] : at[bad]);
  }
  // The end of a wrapped line is where the next one starts: stay on this
  // one, before its last character (the blank it broke at).
  const bool wrapped = line.end < t.size() && t[line.end] != '\n';
  if (wrapped && chosen == line.end && chosen > line.start) chosen = previousCharacter(chosen);
  return chosen;
}

// Client coordinates become text coordinates by taking off the box's corner and adding the scroll
// position. Points above the text use the first line and points below it the last, so a drag
// outside the field still selects.
size_t CRichEditUI::offsetAt(Point point) const {
  const Rect box = textBox();
  const std::vector<Line> all = lines();
  const int64_t y = static_cast<int64_t>(point.y) - box.top + scrollY_;
  const int64_t index = y < 0 ? 0 : y / lineHeight();
  const Line& line = all[static_cast<size_t>(std::min<int64_t>(index, static_cast<int64_t>(all.size()) - 1))];
  return offsetAtX(line, clampCoordinate(static_cast<int64_t>(point.x) - box.left + scrollX_));
}

// Steps back over continuation bytes to the start of the character before; at the beginning it
// stays at 0.
size_t CRichEditUI::previousCharacter(size_t at) const {
  const std::string& t = text();
  if (at == 0) return 0;
  do {
    --at;
  } while (at > 0 && isContinuation(t[at]));
  return at;
}

size_t CRichEditUI::nextCharacter(size_t at) const {
  const std::string& t = text();
  if (at >= t.size()) return t.size();
  do {
    ++at;
  } while (at < t.size() && isContinuation(t[at]));
  return at;
}

// Skips blanks to the left, then one run of a single class. In "foo  bar" it goes from 8 to 5, and
// from 5 to 0. A line break is a step of its own, so several empty lines are not crossed at once.
size_t CRichEditUI::previousWord(size_t at) const {
  const std::string& t = text();
  while (at > 0 && classAt(t, previousCharacter(at)) == CharClass::kBlank) at = previousCharacter(at);
  if (at == 0) return 0;
  const CharClass run = classAt(t, previousCharacter(at));
  do {
    at = previousCharacter(at);
  } while (run != CharClass::kBreak && at > 0 && classAt(t, previousCharacter(at)) == run);
  return at;
}

// The mirror of previousWord, except that it skips the blanks after the run, so it lands where the
// next word starts: from 0 to 5 in "foo  bar".
size_t CRichEditUI::nextWord(size_t at) const {
  const std::string& t = text();
  if (at >= t.size()) return t.size();
  const CharClass run = classAt(t, at);
  if (run != CharClass::kBlank) {
    do {
      at = nextCharacter(at);
    } while (run != CharClass::kBreak && at < t.size() && classAt(t, at) == run);
  }
  while (at < t.size() && classAt(t, at) == CharClass::kBlank) at = nextCharacter(at);
  return at;
}

// Selects the run of equal class around `at`; a run of blanks or punctuation counts as well.
void CRichEditUI::selectWordAt(size_t at) {
  const std::string& t = text();
  if (t.empty()) return;
  // Past the end or on a line break there is no word under the pointer, so the character before is
  // used. If that is a break too, it alone is selected.
  if (at >= t.size() || classAt(t, at) == CharClass::kBreak) {
    if (at == 0) return;
    at = previousCharacter(at);
  }
  const CharClass run = classAt(t, at);
  size_t start = at;
  size_t end = nextCharacter(at);
  if (run != CharClass::kBreak) {
    while (start > 0 && classAt(t, previousCharacter(start)) == run) start = previousCharacter(start);
    while (end < t.size() && classAt(t, end) == run) end = nextCharacter(end);
  }
  setSelection(start, end);
}

// The one path by which typing, pasting and deleting change the text. An empty `typed` deletes the
// selection, and without a selection does nothing.
void CRichEditUI::replaceSelection(std::string_view typed) {
  const std::string& t = text();
  const size_t from = selectionStart();
  const size_t to = selectionEnd();
  std::string inserted(typed);
  // Typing never grows the text beyond what the platform's fields take.
  const size_t kept = characterCount(t) - characterCount(std::string_view(t).substr(from, to - from));
  // The selected characters are about to go, so they do not count against the limit: with 3 places
  // left, 5 inserted characters are cut to the first 3.
  const size_t room = kept < kMaxTypedCharacters ? kMaxTypedCharacters - kept : 0;
  if (characterCount(inserted) > room) {
    const std::vector<size_t> at = boundaries(inserted);
    inserted.resize(at[room]);
  }
  if (!multiline_ && !autoHScroll_ && window() != nullptr && !inserted.empty()) {
    // A field that does not scroll takes only what it can show.
    const std::string before = t.substr(0, from);
    const std::string after = t.substr(to);
    const int width = textBox().width();
    // Each trial measures the complete edited text, since the parts before and after the insertion
    // take up width too.
    inserted.resize(longestFitting(inserted, [&](size_t bytes) {
      const std::string edited = before + inserted.substr(0, bytes) + after;
      return window()->measureText(edited, font()).width <= width;
    }));
  }
  if (inserted.empty() && from == to) return;
  std::string edited = t.substr(0, from) + inserted + t.substr(to);
  // Calls the base version because this class's own setText would send the caret to the end and
  // reset the scrolling.
  CContainerUI::setText(edited);
  // `from` is the lower end of the old selection, so the caret lands right after the insertion
  // with nothing selected.
  caret_ = anchor_ = from + inserted.size();
  ensureCaretVisible();
  invalidate();
}

void CRichEditUI::copySelection() {
  // With nothing selected the clipboard keeps what it has.
  if (selectionStart() != selectionEnd() && window() != nullptr) window()->setClipboardText(selectedText());
}

void CRichEditUI::paste() {
  if (window() == nullptr) return;
  const std::string clean = cleanPaste(window()->clipboardText(), multiline_);
  // If cleaning leaves nothing, the selection is kept instead of being deleted.
  if (!clean.empty()) replaceSelection(clean);
}

// Expects `to` to be the start of a character or the end of the text. With `extend` the anchor
// stays put and the selection grows or shrinks; otherwise it collapses to the caret.
void CRichEditUI::moveCaret(size_t to, bool extend) {
  caret_ = to;
  if (!extend) anchor_ = to;
  ensureCaretVisible();
  invalidate();
}

// Scrolls no further than needed to show the caret, then limits the scroll position to the text.
// Run it after each change of text or caret; without a window it does nothing, as nothing can be
// measured.
void CRichEditUI::ensureCaretVisible() {
  if (window() == nullptr) return;
  const Rect box = textBox();
  const std::vector<Line> all = lines();
  const size_t index = lineOf(all, caret_);
  if (autoHScroll_) {
    const int width = std::max(box.width(), 1);
    const int x = widthOf(all[index].start, caret_);
    int widest = 0;
    for (const Line& line : all) widest = std::max(widest, widthOf(line.start, line.end));
    // The extra 1 keeps room for the caret's own pixel: with width 100 and the caret at 150,
    // scrollX_ becomes 51 and the caret shows at 99, the last column.
    if (x - scrollX_ >= width) scrollX_ = x - width + 1;
    if (x < scrollX_) scrollX_ = x;
    // Once the text shrinks, no blank space is left to its right.
    scrollX_ = std::clamp(scrollX_, 0, std::max(0, widest - width + 1));
  } else {
    scrollX_ = 0;
  }
  if (multiline_) {
    const int64_t height = lineHeight();
    const int64_t top = static_cast<int64_t>(index) * height;
    int64_t scroll = scrollY_;
    if (top + height - scroll > box.height()) scroll = top + height - box.height();
    // Tested after the bottom edge, so the top of the line wins when the box is lower than one
    // line.
    if (top < scroll) scroll = top;
    const int64_t range = static_cast<int64_t>(all.size()) * height - box.height();
    // With 4 lines of 15 pixels in a box 40 high, the scroll position ends at 20 at most; text
    // that fits stays at 0.
    scrollY_ = clampCoordinate(std::clamp<int64_t>(scroll, 0, std::max<int64_t>(range, 0)));
  } else {
    scrollY_ = 0;
  }
}

// The caret's place in client coordinates, one pixel wide and a line high, or an empty rectangle
// without a window. It is not clipped to the text box.
Rect CRichEditUI::caretRect() {
  if (window() == nullptr) return {};
  const Rect box = textBox();
  const std::vector<Line> all = lines();
  const size_t index = lineOf(all, caret_);
  const int64_t height = lineHeight();
  const int64_t x = static_cast<int64_t>(box.left) - scrollX_ + widthOf(all[index].start, caret_);
  const int64_t y = static_cast<int64_t>(box.top) - scrollY_ + static_cast<int64_t>(index) * height;
  return {clampCoordinate(x), clampCoordinate(y), clampCoordinate(x + 1), clampCoordinate(y + height)};
}

// Returns true for a key the field uses, even when nothing changes, such as Left at the start of
// the text. False leaves the key to others, as with Up and Down in a single-line field.
bool CRichEditUI::handleKey(const ControlEvent& event) {
  const std::string& t = text();
  const bool extend = event.shift;
  const bool selected = selectionStart() != selectionEnd();
  switch (event.key) {
    case Key::kLeft:
      // Without Shift, a selection collapses to its near edge and the caret goes no further.
      moveCaret(!extend && selected ? selectionStart()
                : event.ctrl        ? previousWord(caret_)
                                    : previousCharacter(caret_),
                extend);
      break;
    case Key::kRight:
      moveCaret(!extend && selected ? selectionEnd() : event.ctrl ? nextWord(caret_) : nextCharacter(caret_),
                extend);
      break;
    case Key::kUp:
    case Key::kDown: {
      if (!multiline_) return false;
      const std::vector<Line> all = lines();
      const size_t index = lineOf(all, caret_);
      const bool up = event.key == Key::kUp;
      if (up ? index == 0 : index + 1 >= all.size()) {
        // There is no line to go to, so the caret stays, but without Shift the selection is still
        // dropped.
        moveCaret(caret_, extend);
        break;
      }
      // The target column is the caret's present x. It is not remembered between presses, so
      // passing through a short line moves the column left.
      const int x = widthOf(all[index].start, caret_);
      moveCaret(offsetAtX(all[up ? index - 1 : index + 1], x), extend);
      break;
    }
    case Key::kHome: {
      if (event.ctrl) {
        moveCaret(0, extend);
        break;
      }
      const std::vector<Line> all = lines();
      moveCaret(all[lineOf(all, caret_)].start, extend);
      break;
    }
    case Key::kEnd: {
      if (event.ctrl) {
        moveCaret(t.size(), extend);
        break;
      }
      const std::vector<Line> all = lines();
      const Line& line = all[lineOf(all, caret_)];
      // Goes through offsetAtX instead of using line.end, because the end of a wrapped line counts
      // as the start of the next and the caret would jump down.
      moveCaret(offsetAtX(line, widthOf(line.start, line.end)), extend);
      break;
    }
    case Key::kBackspace:
      if (!selected) {
        if (caret_ == 0) break;
        // Moving the anchor makes the character or word before the caret the selection, which
        // replaceSelection then removes.
        anchor_ = event.ctrl ? previousWord(caret_) : previousCharacter(caret_);
      }
      replaceSelection({});
      break;
    case Key::kDelete:
      // Shift+Delete cuts. With nothing selected, both the copy and the deletion do nothing.
      if (extend && !event.ctrl) {
        copySelection();
      } else if (!selected) {
        if (caret_ >= t.size()) break;
        anchor_ = event.ctrl ? nextWord(caret_) : nextCharacter(caret_);
      }
      replaceSelection({});
      break;
    case Key::kInsert:
      if (event.ctrl && !extend) {
        copySelection();
      } else if (extend && !event.ctrl) {
        paste();
      } else {
        return false;
      }
      break;
    case Key::kReturn:
      // Enter and Ctrl+Enter each have their own attribute; a refused one returns false.
      if (!multiline_ || !(event.ctrl ? wantCtrlReturn_ : wantReturn_)) return false;
      replaceSelection("\n");
      break;
    case Key::kA:
    case Key::kC:
    case Key::kV:
    case Key::kX:
      if (!event.ctrl) return false;
      if (event.key == Key::kA) setSelection(0, t.size());
      // Ctrl+X must copy before the next line deletes the selection.
      if (event.key == Key::kC || event.key == Key::kX) copySelection();
      if (event.key == Key::kX) replaceSelection({});
      if (event.key == Key::kV) paste();
      break;
    default:
      return false;
  }
  return true;
}

bool CRichEditUI::handleEvent(const ControlEvent& event) {
  switch (event.type) {
    case ControlEvent::kFocus:
    case ControlEvent::kBlur:
      focused_ = event.type == ControlEvent::kFocus;
      selecting_ = false;
      // Tabbed into, a field offers its whole text for replacing, as the
      // platform's fields do.
      if (focused_ && event.keyboard) setSelection(0, text().size());
      invalidate();
      return true;
    case ControlEvent::kButtonDown:
      if (event.clicks >= 2) {
        // selecting_ is not set here, so moving the mouse before the release does not disturb the
        // selected word.
        selectWordAt(offsetAt(event.point));
      } else {
        moveCaret(offsetAt(event.point), event.shift);
        selecting_ = true;
      }
      return true;
    case ControlEvent::kMouseMove:
      // The mouse extends the selection only during a drag that began with a press in this field.
      if (!selecting_) return false;
      moveCaret(offsetAt(event.point), true);
      return true;
    case ControlEvent::kButtonUp:
    case ControlEvent::kCaptureLost:
      selecting_ = false;
      return true;
    case ControlEvent::kWheel: {
      if (!multiline_) break;
      const int64_t height = lineHeight();
      const int64_t range = static_cast<int64_t>(lines().size()) * height - textBox().height();
      // Text that fits has nothing to scroll, so the wheel event goes on to the base class.
      if (range <= 0) break;
      const int64_t scroll = scrollY_ - static_cast<int64_t>(event.wheelDelta) * 3 * height / kWheelNotch;
      scrollY_ = clampCoordinate(std::clamp<int64_t>(scroll, 0, range));
      invalidate();
      return true;
    }
    case ControlEvent::kKeyDown:
      return isEnabled() && handleKey(event);
    case ControlEvent::kChar:
      // Control characters arrive as keys; line breaks only through Enter.
      if (!isEnabled() || event.codepoint < 0x20 || event.codepoint == 0x7F ||
          event.codepoint > 0x10FFFF || (event.codepoint >= 0xD800 && event.codepoint < 0xE000)) {
        return false;
      }
      // A character the field has no room for is still taken, as the
      // platform's fields do.
      replaceSelection(utf8(event.codepoint));
      return true;
    default:
      break;
  }
  return CContainerUI::handleEvent(event);
}

// Paints just the lines that meet the clip, each in the order highlight, text, selected text,
// caret, so that later steps cover earlier ones.
void CRichEditUI::paintText(PaintContext& context) {
  if (window() == nullptr) return;
  const Rect box = textBox();
  const Rect clip = context.clip.intersect(box);
  if (clip.empty()) return;
  TextStyle style;
  style.font = &font();
  style.color = resolveTextColor(isEnabled() ? textColor_ : window()->defaultDisabledTextColor());
  style.valign = VAlign::kTop;
  TextStyle selectedStyle = style;
  selectedStyle.color = kSelectedTextColor;

  const std::string& t = text();
  const std::vector<Line> all = lines();
  const int64_t height = lineHeight();
  // Without the focus the selection is kept but not shown; an empty range at 0 makes the tests
  // below fail for each line.
  const size_t from = focused_ ? selectionStart() : 0;
  const size_t to = focused_ ? selectionEnd() : 0;
  const int64_t left = static_cast<int64_t>(box.left) - scrollX_;
  const int64_t firstY = static_cast<int64_t>(box.top) - scrollY_;
  const size_t caretLine = lineOf(all, caret_);
  const size_t firstVisible = static_cast<size_t>(std::max<int64_t>(0, (clip.top - firstY) / height));
  for (size_t i = firstVisible; i < all.size(); ++i) {
    const int64_t y = firstY + static_cast<int64_t>(i) * height;
    if (y >= clip.bottom) break;
    const Line& line = all[i];
    const Rect lineBox{clampCoordinate(left), clampCoordinate(y), box.right, clampCoordinate(y + height)};
    const std::string_view lineText = std::string_view(t).substr(line.start, line.end - line.start);
    PaintContext lineContext = context.within(clip);

    // The selected part: highlighted, its text drawn again over the
    // highlight in the selected colour. A selected line break shows as a
    // little more highlight after the line.
    Rect highlight;
    const size_t selectedFrom = std::max(from, line.start);
    const size_t selectedTo = std::min(to, line.end);
    const bool breakSelected = line.end < t.size() && t[line.end] == '\n' && from <= line.end && to > line.end;
    if (selectedFrom < selectedTo || breakSelected) {
      const int64_t x1 = left + widthOf(line.start, selectedFrom);
      const int64_t x2 = left + widthOf(line.start, std::max(selectedFrom, selectedTo)) +
                         (breakSelected ? std::max<int64_t>(height / 3, 1) : 0);
      highlight = Rect{clampCoordinate(x1), lineBox.top, clampCoordinate(x2), lineBox.bottom}.intersect(clip);
      fillArea(lineContext, highlight, kSelectionColor);
    }
    drawText(lineContext, lineBox, lineText, style);
    if (!highlight.empty()) {
      // The whole line is drawn again at the same place and clipped to the highlight, so the
      // selected letters cover the first ones exactly, even where the edge cuts through a glyph.
      PaintContext selectedContext = context.within(highlight);
      drawText(selectedContext, lineBox, lineText, selectedStyle);
    }
    // caretLine comes from lineOf, so at a wrap the caret is drawn once, at the start of the later
    // line.
    if (focused_ && i == caretLine) {
      const int64_t x = left + widthOf(line.start, caret_);
      fillArea(lineContext, {clampCoordinate(x), lineBox.top, clampCoordinate(x + 1), lineBox.bottom}, style.color);
    }
  }
}
