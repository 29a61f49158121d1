// What the portable window asks of the native window that shows it. The
// window host implements this and otherwise only translates: native input
// into InputEvent (toolkit/input/events.h), paint requests into
// CWindowUI::paint with the system's TextRenderer, hit-test questions into
// CWindowUI::frameEdgeAt, then isCaptionAt (a resize border wins over the
// drag area), cursor questions into cursorAt.
#pragma once

#include <string>
#include <string_view>

#include "toolkit/geometry.h"
#include "toolkit/input/accessibility.h"

class CControlUI;

class WindowHost {
 public:
  virtual ~WindowHost() = default;

  // The layout's size attribute: make the client area this size now.
  virtual void resizeClient(Size size) = 0;
  // Part of the client area must be painted again.
  virtual void invalidate(const Rect& area) = 0;
  // Keep sending mouse events to this window while a press lasts (true),
  // or stop (false).
  virtual void setMouseCapture(bool capture) = 0;
  // The system clipboard as UTF-8 text: empty when it holds no text; false
  // when it cannot be written. Without a clipboard there is nothing to read.
  virtual std::string clipboardText() { return {}; }
  virtual bool setClipboardText(std::string_view /*text*/) { return false; }
  // Something a screen reader should hear of (toolkit/input/accessibility.h);
  // `control` is null for the window itself.
  virtual void accessibleEvent(AccessibleEvent /*event*/, CControlUI* /*control*/) {}
};
