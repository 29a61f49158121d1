// CWindowWnd: one native window of ours. It registers the window class
// under windowClassName() (once per process, ANSI, with the program's
// module), routes every message of the window to handleMessage, and calls
// onFinalMessage once the native window is gone (WM_NCDESTROY), where an
// object may delete itself. A window destroyed while one of its own
// messages is being handled (a click handler that destroys it) gets its
// final message when that handling has returned, so no frame on the stack
// is left with a freed object. An object destroyed before its native
// window destroys that window first, without calling back into the object.
#pragma once

#include <windows.h>

class CWindowWnd {
 public:
  CWindowWnd() = default;
  virtual ~CWindowWnd();
  CWindowWnd(const CWindowWnd&) = delete;
  CWindowWnd& operator=(const CWindowWnd&) = delete;

  // Null until created and again once the native window is gone.
  HWND hwnd() const { return hwnd_; }

  // Creates the native window (CreateWindowExA). Null when the class
  // cannot be registered or the window not created; the object may then
  // already have been given its final message.
  HWND create(HWND parent, const char* title, DWORD style, DWORD exStyle, int x = CW_USEDEFAULT,
              int y = CW_USEDEFAULT, int width = CW_USEDEFAULT, int height = CW_USEDEFAULT);
  // SW_SHOW, SW_SHOWNA without taking the focus, or SW_HIDE.
  void showWindow(bool show = true, bool takeFocus = true);
  // Centres the window in the work area of the monitor nearest to it,
  // keeping its top-left corner inside that area.
  void centerWindow();
  // Posts WM_CLOSE with `result` as its wParam.
  void close(UINT result = IDOK);
  void resizeClient(int width, int height);
  LRESULT sendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  bool postMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  // A window timer: WM_TIMER with `id` every `milliseconds`.
  bool setTimer(UINT_PTR id, UINT milliseconds);
  void killTimer(UINT_PTR id);

  // The object of ours behind a native window; null for anyone else's.
  static CWindowWnd* fromHandle(HWND window);

 protected:
  virtual const char* windowClassName() const = 0;
  virtual UINT classStyle() const { return CS_DBLCLKS; }
  // Every message of the window; the default processing by default.
  virtual LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  // The native window is gone; hwnd() is null already.
  virtual void onFinalMessage(HWND window);

  // Destroys a native window that still exists without calling back into
  // this object; for destructors.
  void destroyWindowSilently();

 private:
  static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  bool registerWindowClass() const;

  HWND hwnd_ = nullptr;
  int handling_ = 0;            // nesting of handleMessage
  bool finalPending_ = false;   // gone while handling_ > 0
};
