// Stands in for the desktop shell in the test prefix, where none runs: its
// window becomes the shell window (SetShellWindow), so that what the
// installer starts with the desktop user's rights has a process to take
// them from. Lives until the test bed's server ends.
//
// A real shell runs with the user's limited token. Wine starts every
// program with the full one, so the stand-in starts itself again with the
// linked limited token (which Wine honours in CreateProcessAsUser) and
// waits for that copy, which is the shell.
//
//   fakeshell READY_FILE    creates READY_FILE once its window is the shell's
#include <windows.h>

#include <cstdio>

#include "base/scoped.h"
#include "base/win_handles.h"

// user32 exports it; the SDK headers do not declare it.
extern "C" BOOL WINAPI SetShellWindow(HWND window);

namespace {

bool elevated(HANDLE token) {
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  return GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) &&
         elevation.TokenIsElevated != 0;
}

// Runs this program again with the limited token linked to ours; its exit
// code, or -1 when that cannot be done.
int runLimited() {
  HANDLE own = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &own)) return -1;
  const ScopedHandle token(own);
  if (!elevated(token.get())) return -1;
  TOKEN_LINKED_TOKEN linked{};
  DWORD size = 0;
  if (!GetTokenInformation(token.get(), TokenLinkedToken, &linked, sizeof linked, &size)) return -1;
  const ScopedHandle limited(linked.LinkedToken);
  HANDLE primary = nullptr;
  if (!DuplicateTokenEx(limited.get(), TOKEN_ALL_ACCESS, nullptr, SecurityImpersonation, TokenPrimary, &primary)) {
    return -1;
  }
  const ScopedHandle primaryToken(primary);
  if (elevated(primaryToken.get())) return -1;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (!CreateProcessAsUserA(primaryToken.get(), nullptr, GetCommandLineA(), nullptr, nullptr, FALSE, 0, nullptr,
                            nullptr, &startup, &started)) {
    return -1;
  }
  const ScopedHandle process(started.hProcess);
  const ScopedHandle thread(started.hThread);
  WaitForSingleObject(process.get(), INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.get(), &code);
  return static_cast<int>(code);
}

}  // namespace

int main(int argc, char** argv) {
  if (const int code = runLimited(); code >= 0) return code;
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
