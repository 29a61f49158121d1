// CButtonUI: a label that reacts to the mouse and the keyboard, with a
// picture and a text colour per state. A press released over the same
// button sends "click"; so do Enter and, on its release, Space while the
// button has the keyboard focus (it looks pushed while Space is down).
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
  bool takesFocus() const override { return true; }
  bool handleEvent(const ControlEvent& event) override;
  // Sends "click" when enabled.
  bool activate() override;

  bool isHot() const { return hot_; }
  const ControlImage& normalImage() const { return normalImage_; }
  // Pressed with the pointer still over it, or Space held down on it.
  bool isPushed() const { return (pressed_ && pointerOver_) || spaceDown_; }

 protected:
  void paintStatusImage(PaintContext& context) override;
  uint32_t stateTextColor() const override;
  AccessibleRole defaultAccessibleRole() const override { return AccessibleRole::kPushButton; }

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
  bool spaceDown_ = false;
};
