#include "toolkit/controls/rich_edit.h"

#include <algorithm>
#include <string>

#include "toolkit/paint/compositor.h"
#include "toolkit/window.h"

namespace {

bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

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
    return CContainerUI::setAttribute(name, value);
  }
  invalidate();
  return true;
}

void CRichEditUI::setText(std::string_view text) {
  CContainerUI::setText(text);
  caret_ = this->text().size();
}

Cursor CRichEditUI::cursorAt(Point /*point*/) const { return Cursor::kIBeam; }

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

void CRichEditUI::insert(std::string_view bytes) {
  std::string edited = text();
  edited.insert(caret_, bytes);
  const size_t caret = caret_ + bytes.size();
  setText(edited);
  caret_ = caret;
}

bool CRichEditUI::handleKey(const ControlEvent& event) {
  const std::string& t = text();
  size_t lineStart = caret_;
  while (multiline_ && lineStart > 0 && t[lineStart - 1] != '\n') --lineStart;
  size_t lineEnd = caret_;
  while (multiline_ && lineEnd < t.size() && t[lineEnd] != '\n') ++lineEnd;
  switch (event.key) {
    case Key::kLeft:
      caret_ = previousCharacter(caret_);
      break;
    case Key::kRight:
      caret_ = nextCharacter(caret_);
      break;
    case Key::kHome:
      caret_ = multiline_ ? lineStart : 0;
      break;
    case Key::kEnd:
      caret_ = multiline_ ? lineEnd : t.size();
      break;
    case Key::kBackspace:
      if (caret_ > 0) {
        const size_t from = previousCharacter(caret_);
        std::string edited = t;
        edited.erase(from, caret_ - from);
        setText(edited);
        caret_ = from;
      }
      break;
    case Key::kDelete:
      if (caret_ < t.size()) {
        const size_t keep = caret_;
        std::string edited = t;
        edited.erase(caret_, nextCharacter(caret_) - caret_);
        setText(edited);
        caret_ = keep;
      }
      break;
    case Key::kReturn:
      if (!multiline_ || !(event.ctrl ? wantCtrlReturn_ : wantReturn_)) return false;
      insert("\n");
      break;
    default:
      return false;
  }
  invalidate();
  return true;
}

bool CRichEditUI::handleEvent(const ControlEvent& event) {
  switch (event.type) {
    case ControlEvent::kFocus:
    case ControlEvent::kBlur:
      focused_ = event.type == ControlEvent::kFocus;
      invalidate();
      return true;
    case ControlEvent::kButtonDown:
      return true;
    case ControlEvent::kKeyDown:
      return isEnabled() && handleKey(event);
    case ControlEvent::kChar:
      // Control characters arrive as keys; line breaks only through Enter.
      if (!isEnabled() || event.codepoint < 0x20 || event.codepoint == 0x7F ||
          event.codepoint > 0x10FFFF || (event.codepoint >= 0xD800 && event.codepoint < 0xE000)) {
        return false;
      }
      insert(utf8(event.codepoint));
      return true;
    default:
      return CContainerUI::handleEvent(event);
  }
}

void CRichEditUI::paintText(PaintContext& context) {
  if (window() == nullptr) return;
  Rect box = pos().deflate(inset());
  TextStyle style;
  style.font = &window()->font(font_);
  style.color = resolveTextColor(isEnabled() ? textColor_ : window()->defaultDisabledTextColor());
  style.valign = VAlign::kTop;
  style.multiline = multiline_;
  if (!focused_) {
    drawText(context, box, text(), style);
    return;
  }
  // The caret: after the text before it on its own line.
  const std::string& t = text();
  size_t lineStart = caret_;
  while (lineStart > 0 && t[lineStart - 1] != '\n') --lineStart;
  const int line = multiline_ ? static_cast<int>(std::count(t.begin(), t.begin() + static_cast<ptrdiff_t>(lineStart), '\n')) : 0;
  const Size before = context.text.measureText(std::string_view(t).substr(lineStart, caret_ - lineStart), *style.font);
  int64_t caretX = static_cast<int64_t>(box.left) + before.width;
  if (autoHScroll_ && !multiline_ && caretX >= box.right) {
    // Scroll sideways so the caret stays in the field.
    const int64_t shift = caretX - box.right + 1;
    box = {clampCoordinate(box.left - shift), box.top, box.right, box.bottom};
    caretX -= shift;
  }
  drawText(context, box, t, style);
  const int64_t caretY = static_cast<int64_t>(box.top) + static_cast<int64_t>(line) * before.height;
  const Rect caretRect{clampCoordinate(caretX), clampCoordinate(caretY), clampCoordinate(caretX + 1),
                       clampCoordinate(caretY + before.height)};
  fillRect(context.surface, context.clip.intersect(pos().deflate(inset())), caretRect, style.color);
}
