// CRichEditUI: an editable text field, multi-line unless the layout says
// otherwise. The text sits inside the inset, top-aligned. Editing follows
// the platform's fields: a caret and a selection (mouse, Shift with the
// movement keys, a double click selects a word), Home/End, Ctrl with the
// arrows for words, Ctrl+A/C/X/V (and Shift+Delete, Ctrl+Insert,
// Shift+Insert), Enter only where wantreturn (Ctrl+Enter: wantctrlreturn)
// allows a line break. The clipboard is the window host's.
//
// Without autohscroll a single-line field takes no more typed text than its
// width shows, and a multi-line one wraps at word boundaries; with it, the
// text scrolls sideways to keep the caret in view. Code may set any text.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "toolkit/controls/container.h"

class CRichEditUI : public CContainerUI {
 public:
  // What typing and pasting may make the text grow to, in characters.
  static constexpr size_t kMaxTypedCharacters = 32767;
  static constexpr uint32_t kSelectionColor = 0xFF3399FF;
  static constexpr uint32_t kSelectedTextColor = 0xFFFFFFFF;

  CRichEditUI() = default;
  std::string_view className() const override { return "RichEdit"; }
  bool setAttribute(std::string_view name, std::string_view value) override;
  bool takesFocus() const override { return true; }
  bool handleEvent(const ControlEvent& event) override;
  Cursor cursorAt(Point point) const override;

  // Puts the caret after the new text and selects nothing.
  void setText(std::string_view text) override;

  bool isMultiline() const { return multiline_; }
  bool wantsReturn() const { return wantReturn_; }
  bool wantsCtrlReturn() const { return wantCtrlReturn_; }
  bool autoHScroll() const { return autoHScroll_; }
  uint32_t textColor() const { return textColor_; }
  bool isFocused() const { return focused_; }
  // Byte offsets into the UTF-8 text, always at a character start.
  size_t caret() const { return caret_; }
  size_t selectionStart() const { return anchor_ < caret_ ? anchor_ : caret_; }
  size_t selectionEnd() const { return anchor_ < caret_ ? caret_ : anchor_; }
  std::string selectedText() const;
  // Selects from `anchor` to `caret` (each moved back to a character start
  // and cut to the text); the caret ends at `caret`.
  void setSelection(size_t anchor, size_t caret);
  // Where the caret is drawn, in client coordinates.
  Rect caretRect();
  std::string accessibleValue() const override { return text(); }

 protected:
  void paintText(PaintContext& context) override;
  AccessibleRole defaultAccessibleRole() const override { return AccessibleRole::kEditableText; }
  // Its text is its value; a field is named by its label, which the
  // program gives it.
  std::string defaultAccessibleName() const override { return {}; }
  bool textIsValue() const override { return true; }

 private:
  // One line as drawn: a byte range of the text without its line break.
  struct Line {
    size_t start = 0;
    size_t end = 0;
  };

  Rect textBox() const { return pos().deflate(inset()); }
  const Font& font() const;
  int lineHeight() const;
  int widthOf(size_t from, size_t to) const;
  std::vector<Line> lines() const;
  size_t lineOf(const std::vector<Line>& all, size_t offset) const;
  // The character boundary in `line` nearest to x (relative to the text's
  // unscrolled left edge).
  size_t offsetAtX(const Line& line, int x) const;
  size_t offsetAt(Point point) const;

  size_t previousCharacter(size_t at) const;
  size_t nextCharacter(size_t at) const;
  size_t previousWord(size_t at) const;
  size_t nextWord(size_t at) const;
  void selectWordAt(size_t at);

  // Replaces the selection with `typed`, as much of it as the field takes.
  void replaceSelection(std::string_view typed);
  void copySelection();
  void paste();
  void moveCaret(size_t to, bool extend);
  void ensureCaretVisible();
  bool handleKey(const ControlEvent& event);

  uint32_t textColor_ = 0;
  int font_ = -1;
  bool multiline_ = true;
  bool autoHScroll_ = false;
  bool wantReturn_ = true;
  bool wantCtrlReturn_ = false;
  bool focused_ = false;
  bool selecting_ = false;  // a mouse press is extending the selection
  size_t caret_ = 0;
  size_t anchor_ = 0;
  int scrollX_ = 0;
  int scrollY_ = 0;
};
