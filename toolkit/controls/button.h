// CButtonUI: a label that reacts to the mouse, with a picture and a text
// colour per state. A press released over the same button sends "click".
// A state picture that cannot be drawn (missing or undecodable, or none
// given) is replaced by the normal picture.
#pragma once

#include "toolkit/controls/label.h"

class CButtonUI : public CLabelUI {
 public:
  CButtonUI();
  std::string_view className() const override { return "Button"; }
  bool setAttribute(std::string_view name, std::string_view value) override;
  bool blocksCaption() const override { return true; }
  bool handleEvent(const ControlEvent& event) override;

  bool isHot() const { return hot_; }
  // Pressed and the pointer still over it.
  bool isPushed() const { return pressed_ && pointerOver_; }

 protected:
  void paintStatusImage(PaintContext& context) override;
  uint32_t stateTextColor() const override;

 private:
  ControlImage normalImage_;
  ControlImage hotImage_;
  ControlImage pushedImage_;
  ControlImage disabledImage_;
  uint32_t hotTextColor_ = 0;
  uint32_t pushedTextColor_ = 0;
  bool hot_ = false;
  bool pressed_ = false;
  bool pointerOver_ = false;
};
