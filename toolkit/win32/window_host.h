// The drawing and event manager of one native window: it paints the
// window's CWindowUI into a DIB back buffer with GDI text and copies the
// changed part to the screen, and translates the window's messages into
// the toolkit's input (toolkit/input/events.h), hit tests and cursors.
// It is the WindowHost the portable window asks for resizing, repainting,
// the mouse capture and the clipboard, and it speaks for the window to
// screen readers: WM_GETOBJECT for the client area (toolkit/win32/
// accessible.h), and the window's changes as WinEvents.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "toolkit/input/events.h"
#include "toolkit/platform/window_host.h"
#include "toolkit/win32/accessible.h"
#include "toolkit/win32/dib.h"
#include "toolkit/win32/encoding.h"
#include "toolkit/win32/gdi_text_renderer.h"

class CWindowUI;

class Win32WindowHost : public WindowHost {
 public:
  Win32WindowHost() = default;
  Win32WindowHost(const Win32WindowHost&) = delete;
  Win32WindowHost& operator=(const Win32WindowHost&) = delete;

  // From now on `ui` is drawn in `window` and gets its input.
  void attach(HWND window, CWindowUI& ui);
  // The native window is gone.
  void detach();
  HWND window() const { return window_; }
  GdiTextRenderer& text() { return text_; }

  // Handles what belongs to the toolkit: painting, size, mouse, keys,
  // typed characters, the keyboard focus, hit tests, cursors, the minimum
  // size, the accessible object. False for anything else, which then gets
  // the default processing.
  bool handleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

  void resizeClient(Size size) override;
  void invalidate(const Rect& area) override;
  void setMouseCapture(bool capture) override;
  std::string clipboardText() override;
  bool setClipboardText(std::string_view text) override;
  void accessibleEvent(AccessibleEvent event, CControlUI* control) override;

 private:
  void paint();
  LRESULT hitTest(LPARAM lParam);
  void limitTracking(MINMAXINFO& info);
  bool setCursor();
  void placeComposition();
  bool send(const InputEvent& event);
  // A point of the client area in layout units.
  Point units(Point pixels) const;

  HWND window_ = nullptr;
  CWindowUI* ui_ = nullptr;
  GdiTextRenderer text_;
  DibSection backBuffer_;
  AnsiCharReader typed_;
  AccessibleClient accessible_;
  bool trackingLeave_ = false;
  bool releasingCapture_ = false;
};
