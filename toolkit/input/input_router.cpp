/*
 * Turns window input into ControlEvents and hands them to controls through handleEvent. Its state
 * is three pointers it does not own: hot_ changes in setHot, focused_ in setFocus, and captured_
 * is set by a press in handle and cleared by release. While captured_ is set, moves go to that
 * control and hot_ stands still, so a press ends with release first and setHot after it.
 */
#include "toolkit/input/input_router.h"

#include "toolkit/controls/container.h"
#include "toolkit/input/focus.h"
#include "toolkit/window.h"

namespace {

ControlEvent at(ControlEvent::Type type, Point point, bool over = false) {
  ControlEvent event;
  event.type = type;
  event.point = point;
  event.over = over;
  return event;
}

// The same, with the modifiers and click count of the input that caused it.
ControlEvent from(const InputEvent& input, ControlEvent::Type type, bool over = false) {
  ControlEvent event = at(type, input.point, over);
  event.ctrl = input.ctrl;
  event.shift = input.shift;
  event.clicks = input.clicks;
  return event;
}

}  // namespace

// Sends no leave, blur or capture-lost event and does not touch the window's mouse capture.
void InputRouter::reset() {
  hot_ = nullptr;
  captured_ = nullptr;
  focused_ = nullptr;
}

void InputRouter::setHot(CControlUI* control, Point point) {
  // A disabled control counts as none, so the old hot control still gets its leave.
  if (control != nullptr && !control->isEnabled()) control = nullptr;
  if (control == hot_) return;
  if (hot_ != nullptr) hot_->handleEvent(at(ControlEvent::kMouseLeave, point));
  hot_ = control;
  if (hot_ != nullptr) hot_->handleEvent(at(ControlEvent::kMouseEnter, point));
}

void InputRouter::setFocus(CControlUI* control, bool keyboard) {
  // Focusing the same control again sends nothing, even if `keyboard` differs this time.
  if (control == focused_) return;
  CControlUI* previous = focused_;
  if (previous != nullptr) previous->handleEvent(at(ControlEvent::kBlur, {}));
  focused_ = control;
  if (focused_ != nullptr) {
    ControlEvent focus = at(ControlEvent::kFocus, {});
    focus.keyboard = keyboard;
    focused_->handleEvent(focus);
  }
  // Called last, when both controls have been told and focused_ is already the new one.
  window_.focusMoved(previous, focused_);
}

void InputRouter::release(Point point, bool over, ControlEvent::Type type) {
  CControlUI* pressed = captured_;
  // Cleared before the window drops the capture, so a kCaptureLost that comes back from that finds
  // no press to end twice. Callers make sure that captured_ is set.
  captured_ = nullptr;
  window_.setMouseCapture(false);
  pressed->handleEvent(at(type, point, over));
}

bool InputRouter::handle(const InputEvent& event) {
  switch (event.type) {
    case InputEvent::kMouseMove: {
      CControlUI* under = window_.controlAt(event.point);
      if (captured_ != nullptr) {
        captured_->handleEvent(from(event, ControlEvent::kMouseMove, under == captured_));
        return true;
      }
      setHot(under, event.point);
      if (hot_ != nullptr) hot_->handleEvent(at(ControlEvent::kMouseMove, event.point, true));
      return hot_ != nullptr;
    }
    case InputEvent::kMouseDown: {
      // A second press during a held one ends the first with `over` false.
      if (captured_ != nullptr) release(event.point, false, ControlEvent::kCaptureLost);
      CControlUI* under = window_.controlAt(event.point);
      if (under == nullptr || !under->isEnabled()) {
        setFocus(nullptr);
        return under != nullptr;
      }
      // Focus moves before the press is delivered, so the old control's kBlur precedes this one's
      // kButtonDown.
      setFocus(under->takesFocus() ? under : nullptr);
      if (under->handleEvent(from(event, ControlEvent::kButtonDown))) {
        captured_ = under;
        window_.setMouseCapture(true);
      }
      return true;
    }
    case InputEvent::kMouseUp: {
      if (captured_ == nullptr) return false;
      // The comparison is evaluated before release clears captured_.
      release(event.point, window_.controlAt(event.point) == captured_, ControlEvent::kButtonUp);
      // Looked up again, because the release handler may have changed what lies here.
      setHot(window_.controlAt(event.point), event.point);
      return true;
    }
    case InputEvent::kMouseLeave:
      if (captured_ == nullptr) setHot(nullptr, event.point);
      return false;
    case InputEvent::kCaptureLost:
      if (captured_ == nullptr) return false;
      release(event.point, false, ControlEvent::kCaptureLost);
      setHot(nullptr, event.point);
      return true;
    case InputEvent::kWheel: {
      ControlEvent wheel = at(ControlEvent::kWheel, event.point);
      wheel.wheelDelta = event.wheelDelta;
      for (CControlUI* c = window_.controlAt(event.point); c != nullptr; c = c->parent()) {
        if (c->handleEvent(wheel)) return true;
      }
      return false;
    }
    case InputEvent::kKeyDown:
    case InputEvent::kKeyUp:
    case InputEvent::kChar: {
      // A control on a page that went keeps the focus until another takes
      // it, but hears nothing.
      if (focused_ == nullptr || !isShown(*focused_)) return false;
      const ControlEvent::Type type = event.type == InputEvent::kKeyDown ? ControlEvent::kKeyDown
                                      : event.type == InputEvent::kKeyUp ? ControlEvent::kKeyUp
                                                                         : ControlEvent::kChar;
      ControlEvent key = from(event, type);
      // Drops the pointer position that `from` copied.
      key.point = {};
      key.key = event.key;
      key.codepoint = event.codepoint;
      return focused_->handleEvent(key);
    }
  }
  return false;
}
