// The interaction model: which control the mouse is over (hot), which one
// holds it during a press, which one has the keyboard focus, and what each
// of them is told.
//  - Hit testing: the topmost visible control under the pointer; mouse=false
//    controls are transparent. A disabled control is found (it hides what is
//    below) but gets neither the hot look nor presses.
//  - A press goes to the control under the pointer; if it keeps the mouse,
//    moves and the release go to it too, the release marked `over` when the
//    pointer is over it again. A Button turns that into "click".
//  - The wheel goes to the control under the pointer and up its parents
//    until one scrolls.
//  - Keys and characters go to the focused control while it is shown; a
//    press gives the focus to a control that takes it and takes it from
//    any other. The window moves it with the keyboard (setFocus).
#pragma once

#include "toolkit/input/events.h"

class CControlUI;
class CWindowUI;

class InputRouter {
 public:
  explicit InputRouter(CWindowUI& window) : window_(window) {}
  InputRouter(const InputRouter&) = delete;
  InputRouter& operator=(const InputRouter&) = delete;

  // True when a control used the event.
  bool handle(const InputEvent& event);
  // Forgets every control: the tree is about to go.
  void reset();

  CControlUI* hot() const { return hot_; }
  CControlUI* captured() const { return captured_; }
  CControlUI* focused() const { return focused_; }
  // Blurs the control that had the focus and focuses `control` (null:
  // none), telling it whether the keyboard moved it there.
  void setFocus(CControlUI* control, bool keyboard = false);

 private:
  void setHot(CControlUI* control, Point point);
  void release(Point point, bool over, ControlEvent::Type type);

  CWindowUI& window_;
  CControlUI* hot_ = nullptr;
  CControlUI* captured_ = nullptr;
  CControlUI* focused_ = nullptr;
};
