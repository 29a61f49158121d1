// CRichEditUI: an editable text field, multi-line unless the layout says
// otherwise. The text sits inside the inset. Editing is the portable part
// only: typed characters, Backspace, Delete, the arrows, Home and End, and
// Enter where wantreturn (Ctrl+Enter: wantctrlreturn) allows a line break;
// the clipboard belongs to the window host.
#pragma once

#include <cstddef>

#include "toolkit/controls/container.h"

class CRichEditUI : public CContainerUI {
 public:
  CRichEditUI() = default;
  std::string_view className() const override { return "RichEdit"; }
  bool setAttribute(std::string_view name, std::string_view value) override;
  bool takesFocus() const override { return true; }
  bool handleEvent(const ControlEvent& event) override;
  Cursor cursorAt(Point point) const override;

  // Puts the caret after the new text.
  void setText(std::string_view text) override;

  bool isMultiline() const { return multiline_; }
  bool wantsReturn() const { return wantReturn_; }
  bool wantsCtrlReturn() const { return wantCtrlReturn_; }
  bool autoHScroll() const { return autoHScroll_; }
  uint32_t textColor() const { return textColor_; }
  bool isFocused() const { return focused_; }
  // Byte offset of the caret in the UTF-8 text, always at a character start.
  size_t caret() const { return caret_; }

 protected:
  void paintText(PaintContext& context) override;

 private:
  void insert(std::string_view bytes);
  size_t previousCharacter(size_t at) const;
  size_t nextCharacter(size_t at) const;
  bool handleKey(const ControlEvent& event);

  uint32_t textColor_ = 0;
  int font_ = -1;
  bool multiline_ = true;
  bool autoHScroll_ = false;
  bool wantReturn_ = true;
  bool wantCtrlReturn_ = false;
  bool focused_ = false;
  size_t caret_ = 0;
};
