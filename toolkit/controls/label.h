// Text controls: CLabelUI (one line, vertically centred, left-aligned; a
// line too long is cut at the right edge) and CTextUI (wrapped at word
// boundaries, top-aligned, 2 pixels of text padding left and right).
#pragma once

#include "toolkit/controls/control.h"

class CLabelUI : public CControlUI {
 public:
  std::string_view className() const override { return "Label"; }
  bool setAttribute(std::string_view name, std::string_view value) override;

  // A Font id; -1 or an id that no Font declares selects the default font.
  int font() const { return font_; }
  void setFont(int id);
  uint32_t textColor() const { return textColor_; }
  void setTextColor(uint32_t color);
  uint32_t disabledTextColor() const { return disabledTextColor_; }
  const Rect& textPadding() const { return textPadding_; }
  HAlign align() const { return align_; }
  VAlign valign() const { return valign_; }
  bool showHtml() const { return showHtml_; }

  // The text style as painted now: the state's colour, resolved.
  TextStyle textStyle() const;

 protected:
  // Static text with a text, a graphic with only a picture, else nothing.
  AccessibleRole defaultAccessibleRole() const override;
  void paintText(PaintContext& context) override;
  // The colour attribute for the current state, before resolving (0: unset).
  virtual uint32_t stateTextColor() const;

  int font_ = -1;
  uint32_t textColor_ = 0;
  uint32_t disabledTextColor_ = 0;
  Rect textPadding_;
  HAlign align_ = HAlign::kLeft;
  VAlign valign_ = VAlign::kCenter;
  bool multiline_ = false;
  // Inline markup is accepted and drawn as plain text: the skin's texts
  // hold none.
  bool showHtml_ = false;
};

class CTextUI : public CLabelUI {
 public:
  CTextUI();
  std::string_view className() const override { return "Text"; }
  bool blocksCaption() const override { return true; }
};
