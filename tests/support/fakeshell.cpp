// Stands in for the desktop shell in the test prefix, where none runs: its
// window becomes the shell window (SetShellWindow), so that what the
// installer starts with the desktop user's rights has a process to take
// them from. Lives until the test bed's server ends.
//
//   fakeshell READY_FILE    creates READY_FILE once its window is the shell's
#include <windows.h>

#include <cstdio>

#include "base/scoped.h"

// user32 exports it; the SDK headers do not declare it.
extern "C" BOOL WINAPI SetShellWindow(HWND window);

int main(int argc, char** argv) {
  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = DefWindowProcA;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = "KorvaneFakeShell";
  if (RegisterClassA(&windowClass) == 0) return 1;
  const HWND window = CreateWindowExA(WS_EX_TOOLWINDOW, "KorvaneFakeShell", "Program Manager", WS_POPUP, 0, 0, 1,
                                      1, nullptr, nullptr, windowClass.hInstance, nullptr);
  if (window == nullptr || !SetShellWindow(window)) return 2;
  if (argc > 1) ScopedFile ready(std::fopen(argv[1], "wb"));
  MSG message{};
  while (GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
  return 0;
}
