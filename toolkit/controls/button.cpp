/*
 * Turns pointer and key events into four state flags, and those flags into the picture and text
 * colour to draw. An event changes the flags and asks for a repaint; painting then picks by state,
 * with disabled first, then pushed, then hot. Releasing the mouse over the button, Enter and
 * releasing Space all end in activate(), which notifies the window.
 */
#include "toolkit/controls/button.h"

#include "toolkit/input/notify.h"
#include "toolkit/window.h"

CButtonUI::CButtonUI() {
  align_ = HAlign::kCenter;
  valign_ = VAlign::kCenter;
}

bool CButtonUI::setAttribute(std::string_view name, std::string_view value) {
  if (name == "normalimage") {
    normalImage_.set(value);
  } else if (name == "hotimage") {
    hotImage_.set(value);
  } else if (name == "pushedimage") {
    pushedImage_.set(value);
  } else if (name == "disabledimage") {
    disabledImage_.set(value);
  } else if (name == "hottextcolor") {
    hotTextColor_ = parseColor(value);
  } else if (name == "pushedtextcolor") {
    pushedTextColor_ = parseColor(value);
  } else {
    // Other names go on to the label, whose answer tells whether the attribute is known.
    return CLabelUI::setAttribute(name, value);
  }
  invalidate();
  return true;
}

bool CButtonUI::handleEvent(const ControlEvent& event) {
  switch (event.type) {
    case ControlEvent::kMouseEnter:
    case ControlEvent::kMouseLeave:
      hot_ = event.type == ControlEvent::kMouseEnter;
      invalidate();
      return true;
    case ControlEvent::kButtonDown:
      pressed_ = true;
      // A press starts over the button, so it looks pushed without waiting for a move.
      pointerOver_ = true;
      invalidate();
      return true;
    case ControlEvent::kMouseMove:
      // While pressed it looks pushed only with the pointer over it.
      if (pressed_ && pointerOver_ != event.over) {
        pointerOver_ = event.over;
        hot_ = event.over;
        invalidate();
      }
      return true;
    case ControlEvent::kButtonUp:
    case ControlEvent::kCaptureLost:
      if (!pressed_) return false;
      {
        // A lost capture ends the press without a click, as does a release elsewhere. The flags
        // are settled before activate(), because the click handler may destroy the window; nothing
        // in the button is touched after it.
        const bool released = event.type == ControlEvent::kButtonUp && event.over;
        pressed_ = false;
        hot_ = released;
        invalidate();
        if (released) activate();
      }
      return true;
    case ControlEvent::kKeyDown:
      if (!isEnabled() || event.ctrl) return false;
      if (event.key == Key::kReturn) return activate();
      if (event.key != Key::kSpace) return false;
      // Held down, the key repeats: one press.
      if (!spaceDown_) {
        spaceDown_ = true;
        invalidate();
      }
      return true;
    case ControlEvent::kKeyUp:
      // A Space that went down while another control had the focus is not a click here.
      if (event.key != Key::kSpace || !spaceDown_) return false;
      spaceDown_ = false;
      invalidate();
      activate();
      return true;
    case ControlEvent::kBlur:
      // The focus went elsewhere while Space was down: no click.
      if (spaceDown_) {
        spaceDown_ = false;
        invalidate();
      }
      return false;
    default:
      return CLabelUI::handleEvent(event);
  }
}

bool CButtonUI::activate() {
  if (!isEnabled() || window() == nullptr) return false;
  window()->sendNotify(kClickNotification, this);
  return true;
}

void CButtonUI::paintStatusImage(PaintContext& context) {
  const ControlImage& chosen = !isEnabled() ? disabledImage_
                               : isPushed() ? pushedImage_
                               : hot_       ? hotImage_
                                            : normalImage_;
  drawImageOr(context, chosen, normalImage_, pos());
}

uint32_t CButtonUI::stateTextColor() const {
  if (!isEnabled()) return CLabelUI::stateTextColor();
  // An unset state colour keeps the normal one.
  if (isPushed() && pushedTextColor_ != 0) return pushedTextColor_;
  // A pushed button without a pushed colour can still get the hot one, if hot_ is set.
  if (hot_ && hotTextColor_ != 0) return hotTextColor_;
  return textColor_;
}
