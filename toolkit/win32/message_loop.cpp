/*
 * Pulls the thread's messages, offers those that have a window to the filter of its top-level
 * window, and dispatches what remains.
 */
#include "toolkit/win32/message_loop.h"

#include "toolkit/win32/window_impl_base.h"

bool preTranslateMessage(const MSG& message) {
  if (message.hwnd == nullptr) return false;
  auto* filter = dynamic_cast<IMessageFilterUI*>(CWindowWnd::fromHandle(GetAncestor(message.hwnd, GA_ROOT)));
  if (filter == nullptr) return false;
  bool handled = false;
  filter->messageHandler(message.message, message.wParam, message.lParam, handled);
  return handled;
}

int runMessageLoop() {
  MSG message{};
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    if (preTranslateMessage(message)) continue;
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  // GetMessageA returns -1 on failure, which also ends the loop, but without a WM_QUIT in message.
  return message.message == WM_QUIT ? static_cast<int>(message.wParam) : -1;
}
