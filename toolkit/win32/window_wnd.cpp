/*
 * Binds a C++ object to a native window through the window's user data. create passes the object
 * as the creation parameter, windowProc stores it at WM_NCCREATE and looks it up for later
 * messages, which go on to handleMessage. hwnd_ is set and cleared along with that link, and most
 * operations do nothing while it is null. handling_ and finalPending_ hold onFinalMessage back
 * until the outermost handler has returned.
 */
#include "toolkit/win32/window_wnd.h"

CWindowWnd::~CWindowWnd() { destroyWindowSilently(); }

void CWindowWnd::destroyWindowSilently() {
  if (hwnd_ == nullptr) return;
  const HWND window = hwnd_;
  hwnd_ = nullptr;
  // DestroyWindow sends WM_DESTROY and WM_NCDESTROY before it returns. With the user data cleared
  // first, windowProc finds no object and gives them the default processing; otherwise they would
  // reach virtual methods of an object being destroyed.
  SetWindowLongPtrA(window, GWLP_USERDATA, 0);
  DestroyWindow(window);
}

bool CWindowWnd::registerWindowClass() const {
  WNDCLASSA windowClass{};
  windowClass.style = classStyle();
  windowClass.lpfnWndProc = &CWindowWnd::windowProc;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  windowClass.lpszClassName = windowClassName();
  // A second window of the same class name fails to register with ERROR_CLASS_ALREADY_EXISTS,
  // which counts as success.
  return RegisterClassA(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

HWND CWindowWnd::create(HWND parent, const char* title, DWORD style, DWORD exStyle, int x, int y, int width,
                        int height) {
  if (hwnd_ != nullptr || !registerWindowClass()) return nullptr;
  // A failed creation may have ended in onFinalMessage, which may free this
  // object: nothing of it is touched afterwards.
  return CreateWindowExA(exStyle, windowClassName(), title, style, x, y, width, height, parent, nullptr,
                         GetModuleHandleA(nullptr), this);
}

void CWindowWnd::showWindow(bool show, bool takeFocus) {
  if (hwnd_ != nullptr) ShowWindow(hwnd_, !show ? SW_HIDE : takeFocus ? SW_SHOW : SW_SHOWNA);
}

void CWindowWnd::centerWindow() {
  if (hwnd_ == nullptr) return;
  RECT window{};
  GetWindowRect(hwnd_, &window);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  if (!GetMonitorInfoA(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST), &monitor)) return;
  const RECT& work = monitor.rcWork;
  // The work area's own origin is added because a second monitor need not start at 0. In a work
  // area from 0 to 1920, a window 800 wide goes to x = 560; one 2000 wide would get -40 and is
  // moved to 0.
  LONG x = work.left + ((work.right - work.left) - (window.right - window.left)) / 2;
  LONG y = work.top + ((work.bottom - work.top) - (window.bottom - window.top)) / 2;
  // A window larger than the work area keeps its top-left corner on it.
  if (x < work.left) x = work.left;
  if (y < work.top) y = work.top;
  SetWindowPos(hwnd_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CWindowWnd::close(UINT result) {
  if (hwnd_ != nullptr) PostMessageA(hwnd_, WM_CLOSE, result, 0);
}

void CWindowWnd::resizeClient(int width, int height) {
  if (hwnd_ == nullptr) return;
  RECT outer{};
  RECT inner{};
  GetWindowRect(hwnd_, &outer);
  GetClientRect(hwnd_, &inner);
  // The client rectangle starts at 0,0, so its right and bottom are its width and height, and
  // outer minus inner is the frame. With an outer width of 816 and a client width of 800, asking
  // for 600 sets 616.
  SetWindowPos(hwnd_, nullptr, 0, 0, width + (outer.right - outer.left) - inner.right,
               height + (outer.bottom - outer.top) - inner.bottom, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT CWindowWnd::sendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return SendMessageA(hwnd_, message, wParam, lParam);
}

bool CWindowWnd::postMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return PostMessageA(hwnd_, message, wParam, lParam) != FALSE;
}

bool CWindowWnd::setTimer(UINT_PTR id, UINT milliseconds) {
  return hwnd_ != nullptr && SetTimer(hwnd_, id, milliseconds, nullptr) != 0;
}

void CWindowWnd::killTimer(UINT_PTR id) {
  if (hwnd_ != nullptr) KillTimer(hwnd_, id);
}

LRESULT CWindowWnd::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(hwnd_, message, wParam, lParam);
}

void CWindowWnd::onFinalMessage(HWND /*window*/) {}

CWindowWnd* CWindowWnd::fromHandle(HWND window) {
  // The procedure is compared first because the user data of a foreign window may hold anything.
  if (window == nullptr ||
      GetWindowLongPtrA(window, GWLP_WNDPROC) != reinterpret_cast<LONG_PTR>(&CWindowWnd::windowProc)) {
    return nullptr;
  }
  return reinterpret_cast<CWindowWnd*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

LRESULT CALLBACK CWindowWnd::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  CWindowWnd* self = nullptr;
  if (message == WM_NCCREATE) {
    self = static_cast<CWindowWnd*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
    // Set here rather than from create's result, so that handlers running inside CreateWindowExA,
    // such as WM_CREATE, already have the handle.
    self->hwnd_ = window;
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  } else {
    self = reinterpret_cast<CWindowWnd*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  }
  // Some messages, such as WM_GETMINMAXINFO, can arrive before WM_NCCREATE has stored the object.
  if (self == nullptr) return DefWindowProcA(window, message, wParam, lParam);
  if (message == WM_NCDESTROY) {
    const LRESULT result = DefWindowProcA(window, message, wParam, lParam);
    SetWindowLongPtrA(window, GWLP_USERDATA, 0);
    self->hwnd_ = nullptr;
    // A handler that destroys its own window arrives here with handling_ at 1 or more; the outer
    // call below then delivers the final message once its count is back to 0.
    if (self->handling_ > 0) {
      self->finalPending_ = true;
    } else {
      self->onFinalMessage(window);
    }
    return result;
  }
  ++self->handling_;
  const LRESULT result = self->handleMessage(message, wParam, lParam);
  if (--self->handling_ == 0 && self->finalPending_) {
    self->finalPending_ = false;
    // The object may have deleted itself in this call, so only the local result is used
    // afterwards.
    self->onFinalMessage(window);
  }
  return result;
}
