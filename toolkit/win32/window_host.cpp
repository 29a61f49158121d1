#include "toolkit/win32/window_host.h"

#include <windowsx.h>

#include <cwchar>

#include "base/win_handles.h"
#include "base/window_dpi.h"
#include "toolkit/controls/rich_edit.h"
#include "toolkit/window.h"

namespace {

Key keyOf(WPARAM virtualKey) {
  switch (virtualKey) {
    case VK_LEFT: return Key::kLeft;
    case VK_RIGHT: return Key::kRight;
    case VK_UP: return Key::kUp;
    case VK_DOWN: return Key::kDown;
    case VK_HOME: return Key::kHome;
    case VK_END: return Key::kEnd;
    case VK_PRIOR: return Key::kPageUp;
    case VK_NEXT: return Key::kPageDown;
    case VK_BACK: return Key::kBackspace;
    case VK_DELETE: return Key::kDelete;
    case VK_RETURN: return Key::kReturn;
    case VK_ESCAPE: return Key::kEscape;
    case VK_TAB: return Key::kTab;
    case VK_INSERT: return Key::kInsert;
    case VK_SPACE: return Key::kSpace;
    case 'A': return Key::kA;
    case 'C': return Key::kC;
    case 'V': return Key::kV;
    case 'X': return Key::kX;
    default: return Key::kNone;
  }
}

// The high bit of the short marks a pressed key, hence the test for a negative value. GetKeyState
// follows the messages the thread has read, so it matches the key message being handled.
bool down(int virtualKey) { return GetKeyState(virtualKey) < 0; }

// Right Alt is Ctrl+Alt on many layouts: with Alt down, Ctrl makes no
// shortcut.
bool shortcutCtrl() { return down(VK_CONTROL) && !down(VK_MENU); }

// The signed macros matter: with the mouse captured, a point left of or above the client area is
// negative, and LOWORD would turn -1 into 65535.
Point clientPoint(LPARAM lParam) { return {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}; }


LRESULT edgeCode(FrameEdge edge) {
  switch (edge) {
    case FrameEdge::kLeft: return HTLEFT;
    case FrameEdge::kRight: return HTRIGHT;
    case FrameEdge::kTop: return HTTOP;
    case FrameEdge::kBottom: return HTBOTTOM;
    case FrameEdge::kTopLeft: return HTTOPLEFT;
    case FrameEdge::kTopRight: return HTTOPRIGHT;
    case FrameEdge::kBottomLeft: return HTBOTTOMLEFT;
    case FrameEdge::kBottomRight: return HTBOTTOMRIGHT;
    case FrameEdge::kNone: break;
  }
  return HTNOWHERE;
}

// The system's setting "always underline access keys" (Ease of Access),
// which shows the keyboard's cues from the start.
bool systemShowsKeyboardCues() {
  BOOL always = FALSE;
  return SystemParametersInfoA(SPI_GETKEYBOARDCUES, 0, &always, 0) && always;
}

DWORD winEventOf(AccessibleEvent event) {
  switch (event) {
    case AccessibleEvent::kFocus: return EVENT_OBJECT_FOCUS;
    case AccessibleEvent::kNameChange: return EVENT_OBJECT_NAMECHANGE;
    case AccessibleEvent::kValueChange: return EVENT_OBJECT_VALUECHANGE;
    case AccessibleEvent::kStateChange: return EVENT_OBJECT_STATECHANGE;
    case AccessibleEvent::kReorder: return EVENT_OBJECT_REORDER;
  }
  return 0;
}

// The window's size less its client size: what the frame takes.
SIZE frameSize(HWND window) {
  RECT outer{};
  RECT inner{};
  GetWindowRect(window, &outer);
  GetClientRect(window, &inner);
  // A client rectangle starts at 0, 0, so its right and bottom are already its width and height.
  return {(outer.right - outer.left) - inner.right, (outer.bottom - outer.top) - inner.bottom};
}

}  // namespace

void Win32WindowHost::attach(HWND window, CWindowUI& ui) {
  window_ = window;
  ui_ = &ui;
  ui.setTextMeasurer(&text_);
  ui.setScale(Scale{windowDpi(window)});
  ui.setAlwaysShowFocusCues(systemShowsKeyboardCues());
  RECT client{};
  GetClientRect(window, &client);
  ui.setClientSize(ui.scale().toUnits(Size{client.right, client.bottom}));
  ui.setWindowFocused(GetFocus() == window);
}

Point Win32WindowHost::units(Point pixels) const { return ui_->scale().toUnits(pixels); }

void Win32WindowHost::detach() {
  accessible_.disconnect();
  if (ui_ != nullptr) {
    ui_->setTextMeasurer(nullptr);
    ui_->setWindowFocused(false);
  }
  window_ = nullptr;
  ui_ = nullptr;
  trackingLeave_ = false;
  backBuffer_.resize(0, 0);
}

bool Win32WindowHost::send(const InputEvent& event) { return ui_->handleEvent(event); }

bool Win32WindowHost::handleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  if (ui_ == nullptr || window_ == nullptr) return false;
  result = 0;
  switch (message) {
    case WM_PAINT:
      paint();
      return true;
    case WM_ERASEBKGND:
      // Painting covers every pixel; erasing first would only flicker.
      result = 1;
      return true;
    case WM_SIZE:
      if (wParam != SIZE_MINIMIZED) ui_->setClientSize(ui_->scale().toUnits(Size{LOWORD(lParam), HIWORD(lParam)}));
      return false;
    case WM_DPICHANGED: {
      // Moved to a monitor of another scale, or the scale changed: the
      // window takes the rectangle Windows suggests and paints anew.
      ui_->setScale(Scale{LOWORD(wParam)});
      const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
      SetWindowPos(window_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      InvalidateRect(window_, nullptr, FALSE);
      return true;
    }
    case WM_NCHITTEST:
      result = hitTest(lParam);
      return true;
    case WM_GETMINMAXINFO:
      limitTracking(*reinterpret_cast<MINMAXINFO*>(lParam));
      return true;
    case WM_SETCURSOR:
      if (LOWORD(lParam) != HTCLIENT || !setCursor()) return false;
      result = TRUE;
      return true;
    case WM_MOUSEMOVE:
      if (!trackingLeave_) {
        TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, window_, 0};
        trackingLeave_ = TrackMouseEvent(&track) != FALSE;
      }
      send(InputEvent::mouse(InputEvent::kMouseMove, units(clientPoint(lParam))));
      return true;
    case WM_MOUSELEAVE:
      trackingLeave_ = false;
      send(InputEvent::mouse(InputEvent::kMouseLeave, {-1, -1}));
      return true;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      if (GetFocus() != window_) SetFocus(window_);
      InputEvent press = InputEvent::mouse(InputEvent::kMouseDown, units(clientPoint(lParam)));
      press.shift = (wParam & MK_SHIFT) != 0;
      press.ctrl = (wParam & MK_CONTROL) != 0;
      press.clicks = message == WM_LBUTTONDBLCLK ? 2 : 1;
      send(press);
      return true;
    }
    case WM_LBUTTONUP:
      send(InputEvent::mouse(InputEvent::kMouseUp, units(clientPoint(lParam))));
      return true;
    case WM_CAPTURECHANGED:
      // Our own release ends the press through the toolkit already.
      if (!releasingCapture_ && reinterpret_cast<HWND>(lParam) != window_) {
        POINT at{};
        GetCursorPos(&at);
        ScreenToClient(window_, &at);
        send(InputEvent::mouse(InputEvent::kCaptureLost, units({at.x, at.y})));
      }
      return true;
    case WM_MOUSEWHEEL: {
      POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      ScreenToClient(window_, &at);
      return send(InputEvent::wheel(units({at.x, at.y}), GET_WHEEL_DELTA_WPARAM(wParam)));
    }
    case WM_KEYDOWN: {
      const Key key = keyOf(wParam);
      if (key == Key::kNone) return false;
      return send(InputEvent::keyDown(key, shortcutCtrl(), down(VK_SHIFT)));
    }
    case WM_KEYUP: {
      const Key key = keyOf(wParam);
      return key != Key::kNone && send(InputEvent::keyUp(key));
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      ui_->setWindowFocused(message == WM_SETFOCUS);
      return false;
    case WM_SETTINGCHANGE:
      if (wParam == SPI_SETKEYBOARDCUES) ui_->setAlwaysShowFocusCues(systemShowsKeyboardCues());
      return false;
    case WM_GETOBJECT:
      // Only the client area is ours; the system answers for the frame.
      if (static_cast<LONG>(lParam) != OBJID_CLIENT) return false;
      result = accessible_.answer(window_, *ui_, wParam);
      return true;
    case kAccessibleActionMessage:
      runAccessibleAction(*ui_, lParam);
      return true;
    case WM_CHAR:
      if (const uint32_t codepoint = typed_.feedByte(static_cast<unsigned char>(wParam & 0xFF))) {
        send(InputEvent::character(codepoint));
      }
      return true;
    case WM_IME_CHAR:
      // Taken whole: passed on, it would come back as WM_CHAR bytes.
      if (const uint32_t codepoint = typed_.feedImeChar(wParam)) send(InputEvent::character(codepoint));
      return true;
    case WM_IME_STARTCOMPOSITION:
    case WM_IME_COMPOSITION:
      placeComposition();
      return false;
    default:
      return false;
  }
}

void Win32WindowHost::paint() {
  // Created before any early return, so EndPaint is called on every path.
  ScopedPaint pass(window_);
  RECT client{};
  GetClientRect(window_, &client);
  Rect dirty{pass.area().left, pass.area().top, pass.area().right, pass.area().bottom};
  if (backBuffer_.width() != client.right || backBuffer_.height() != client.bottom) {
    // A new buffer holds nothing yet.
    if (!backBuffer_.resize(client.right, client.bottom)) return;
    dirty = {0, 0, client.right, client.bottom};
  }
  Surface surface = backBuffer_.surface();
  ui_->paint(surface, text_, dirty);
  if (pass.dc() == nullptr) return;
  ScopedMemoryDc memory(CreateCompatibleDC(pass.dc()));
  if (!memory) return;
  // Declared after memory and so destroyed first: the back buffer's bitmap leaves the DC before
  // the DC is deleted.
  ScopedSelect selected(memory.get(), backBuffer_.bitmap());
  if (!selected) return;
  const Rect shown = dirty.intersect({0, 0, client.right, client.bottom});
  BitBlt(pass.dc(), shown.left, shown.top, shown.width(), shown.height(), memory.get(), shown.left, shown.top,
         SRCCOPY);
}

LRESULT Win32WindowHost::hitTest(LPARAM lParam) {
  POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  ScreenToClient(window_, &at);
  const Point point = units({at.x, at.y});
  // A maximised window has no edges to drag. Otherwise edges are tested before the caption, so a
  // caption reaching the top of the window doesn't hide the top edge.
  if (!IsZoomed(window_)) {
    const LRESULT edge = edgeCode(ui_->frameEdgeAt(point));
    if (edge != HTNOWHERE) return edge;
  }
  return ui_->isCaptionAt(point) ? HTCAPTION : HTCLIENT;
}

void Win32WindowHost::limitTracking(MINMAXINFO& info) {
  const SIZE frame = frameSize(window_);
  const Size least = ui_->scale().toDevice(ui_->attributes().minInfo);
  // minInfo limits the client area while Windows expects the outer size: 400 with a frame of 16
  // gives 416. A side of 0 keeps the value Windows supplied.
  if (least.width > 0) info.ptMinTrackSize.x = least.width + frame.cx;
  if (least.height > 0) info.ptMinTrackSize.y = least.height + frame.cy;
  // maxinfo is kept but not applied: the largest size is the work area of
  // the window's monitor, where a maximised window also lands.
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  if (!GetMonitorInfoA(MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST), &monitor)) return;
  const RECT& work = monitor.rcWork;
  // The position counts from the monitor's corner, not the desktop's: on a monitor starting at
  // 1920 with its work area at 1980, x is 60.
  info.ptMaxPosition = {work.left - monitor.rcMonitor.left, work.top - monitor.rcMonitor.top};
  info.ptMaxSize = {work.right - work.left, work.bottom - work.top};
  info.ptMaxTrackSize = info.ptMaxSize;
}

bool Win32WindowHost::setCursor() {
  POINT at{};
  GetCursorPos(&at);
  ScreenToClient(window_, &at);
  const char* shape = IDC_ARROW;
  switch (ui_->cursorAt(units({at.x, at.y}))) {
    case Cursor::kArrow: shape = IDC_ARROW; break;
    case Cursor::kIBeam: shape = IDC_IBEAM; break;
    case Cursor::kSizeNS: shape = IDC_SIZENS; break;
  }
  // Shared system cursors: nothing to release.
  SetCursor(LoadCursorA(nullptr, shape));
  return true;
}

void Win32WindowHost::placeComposition() {
  // Only a focused CRichEditUI has a caret to follow; with any other control, or none, the
  // composition window stays where it is.
  auto* field = dynamic_cast<CRichEditUI*>(ui_->focusedControl());
  if (field == nullptr) return;
  const ScopedInputContext context(window_);
  if (context.get() == nullptr) return;
  const Rect caret = ui_->scale().toDevice(field->caretRect());
  COMPOSITIONFORM form{};
  form.dwStyle = CFS_POINT;
  form.ptCurrentPos = {caret.left, caret.top};
  ImmSetCompositionWindow(context.get(), &form);
}

void Win32WindowHost::resizeClient(Size size) {
  if (window_ == nullptr) return;
  const SIZE frame = frameSize(window_);
  // The size arrives in layout units, or is taken as pixels while no CWindowUI is attached. The
  // frame is added because SetWindowPos takes the outer size.
  const Size pixels = ui_ != nullptr ? ui_->scale().toDevice(size) : size;
  SetWindowPos(window_, nullptr, 0, 0, pixels.width + frame.cx, pixels.height + frame.cy,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32WindowHost::invalidate(const Rect& area) {
  if (window_ == nullptr || area.empty()) return;
  // What the area's controls paint at most: their edges rounded outwards.
  const Rect pixels = ui_ != nullptr ? ui_->scale().toDevice(area) : area;
  // Scaled edges may fall between pixels, so one extra pixel on each side keeps partly covered
  // ones from going stale. At identity scale the edges are exact.
  const int margin = ui_ != nullptr && !ui_->scale().isIdentity() ? 1 : 0;
  const RECT rect{pixels.left - margin, pixels.top - margin, pixels.right + margin, pixels.bottom + margin};
  InvalidateRect(window_, &rect, FALSE);
}

void Win32WindowHost::accessibleEvent(AccessibleEvent event, CControlUI* control) {
  // Nobody reads a window that is not on the screen; a window being built
  // reports every text it is given.
  if (window_ == nullptr || !IsWindowVisible(window_)) return;
  const DWORD winEvent = winEventOf(event);
  if (!IsWinEventHookInstalled(winEvent)) return;
  if (event == AccessibleEvent::kFocus && GetFocus() != window_) return;
  const LONG child = accessibleChildOf(*ui_, control);
  // A change of something not told of means nothing to a screen reader.
  if (child == CHILDID_SELF && control != nullptr && event != AccessibleEvent::kFocus) return;
  NotifyWinEvent(winEvent, window_, OBJID_CLIENT, child);
}

void Win32WindowHost::setMouseCapture(bool capture) {
  if (window_ == nullptr) return;
  if (capture) {
    SetCapture(window_);
  } else if (GetCapture() == window_) {
    releasingCapture_ = true;
    ReleaseCapture();
    releasingCapture_ = false;
  }
}

std::string Win32WindowHost::clipboardText() {
  const ScopedClipboard clipboard(window_);
  if (!clipboard) return {};
  const HANDLE data = GetClipboardData(CF_UNICODETEXT);
  if (data == nullptr) return {};
  const ScopedGlobalLock locked(data);
  if (!locked) return {};
  // Another program's data: bounded by its block, not by a terminator.
  const auto* text = locked.as<const wchar_t>();
  return toUtf8(std::wstring(text, wcsnlen(text, locked.size() / sizeof(wchar_t))));
}

bool Win32WindowHost::setClipboardText(std::string_view text) {
  std::string lines;
  for (const char c : text) {
    // Windows text ends its lines with both characters: "a\nb" is stored as "a\r\nb".
    if (c == '\n') lines += '\r';
    lines += c;
  }
  const std::wstring wide = utf8ToWide(lines);
  // SetClipboardData requires movable memory; the extra unit holds the terminator.
  ScopedGlobal memory(GlobalAlloc(GMEM_MOVEABLE, (wide.size() + 1) * sizeof(wchar_t)));
  if (!memory) return false;
  {
    const ScopedGlobalLock locked(memory.get());
    if (!locked) return false;
    auto* target = locked.as<wchar_t>();
    std::copy(wide.begin(), wide.end(), target);
    target[wide.size()] = L'\0';
  }
  // Opened only once the text is ready, so a failed allocation or lock leaves the previous
  // clipboard contents in place.
  const ScopedClipboard clipboard(window_);
  if (!clipboard || !EmptyClipboard()) return false;
  // On failure the block is still ours, and memory frees it on return.
  if (SetClipboardData(CF_UNICODETEXT, memory.get()) == nullptr) return false;
  // The clipboard owns it now.
  (void)memory.take();
  return true;
}
