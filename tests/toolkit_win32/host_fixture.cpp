/*
 * Lets a test stand in for the message loop and look at results through Windows itself: pixels
 * from a window's DC, counts of GDI objects and heap bytes, exit codes of other programs. Waiting
 * for a condition is done by pumping, because this thread's windows only make progress while their
 * messages are dispatched.
 */
#include "tests/toolkit_win32/host_fixture.h"

#include <cstdio>
#include <vector>

#include "base/win_handles.h"
#include "toolkit/win32/dib.h"
#include "toolkit/win32/message_loop.h"

void pumpMessages() {
  MSG message{};
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      // Not ours to take: the loop under test may be waiting for it.
      PostQuitMessage(static_cast<int>(message.wParam));
      // Going on here would fetch the reposted WM_QUIT again and never end.
      return;
    }
    if (preTranslateMessage(message)) continue;
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

bool pumpUntil(const std::function<bool()>& done, int milliseconds) {
  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(milliseconds);
  // The condition is tested before the clock, so one that already holds succeeds even with a limit
  // of 0.
  while (!done()) {
    if (GetTickCount64() > deadline) return false;
    // Wakes on new input or after 20 ms, so a condition that changes without any message is
    // noticed too.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    pumpMessages();
  }
  return true;
}

Bitmap captureClient(HWND window) {
  RECT client{};
  GetClientRect(window, &client);
  Bitmap captured(client.right, client.bottom);
  DibSection dib;
  const ScopedWindowDc source(window);
  ScopedMemoryDc memory(CreateCompatibleDC(source.get()));
  if (!dib.resize(client.right, client.bottom) || !memory) return captured;
  {
    ScopedSelect selected(memory.get(), dib.bitmap());
    BitBlt(memory.get(), 0, 0, client.right, client.bottom, source.get(), 0, 0, SRCCOPY);
    // GDI may batch its drawing; the flush completes the copy before the pixels are read straight
    // from memory.
    GdiFlush();
  }
  Surface into = captured.surface();
  const Surface from = dib.surface();
  for (int y = 0; y < client.bottom; ++y) {
    for (int x = 0; x < client.right; ++x) into.row(y)[x] = from.row(y)[x] | 0xFF000000u;
  }
  return captured;
}

size_t liveGdiObjects() {
  if (const DWORD count = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS)) return count;
  size_t live = 0;
  for (uintptr_t slot = 1; slot < 0x10000; ++slot) {
    if (GetObjectType(reinterpret_cast<HGDIOBJ>(slot)) != 0) ++live;
  }
  return live;
}

size_t liveHeapBytes() {
  // The first call only asks for the number of heaps; the 16 spare slots leave room for heaps
  // created before the second call.
  std::vector<HANDLE> heaps(GetProcessHeaps(0, nullptr) + 16);
  heaps.resize(GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data()));
  size_t used = 0;
  for (const HANDLE heap : heaps) {
    // The lock keeps other threads from changing the heap during the walk.
    if (!HeapLock(heap)) continue;
    PROCESS_HEAP_ENTRY entry{};
    while (HeapWalk(heap, &entry)) {
      if ((entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) != 0) used += entry.cbData;
    }
    HeapUnlock(heap);
  }
  return used;
}

std::string testProgramFolder() {
  char path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string program(path, length);
  // Keeps the backslash: "C:\t\a.exe" gives "C:\t\". Without any backslash, npos + 1 wraps to 0
  // and the result is empty.
  return program.substr(0, program.find_last_of('\\') + 1);
}

std::string testSkinArchive() {
  const HMODULE module = GetModuleHandleA(nullptr);
  const HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(151), "ZIPRES");
  if (found == nullptr) return {};
  const auto* bytes = static_cast<const char*>(LockResource(LoadResource(module, found)));
  return bytes != nullptr ? std::string(bytes, SizeofResource(module, found)) : std::string();
}

void parkPointer() {
  SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 1, GetSystemMetrics(SM_CYSCREEN) - 1);
  pumpMessages();
}

ChildProcess::~ChildProcess() {
  if (process_ && WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT) {
    TerminateProcess(process_.get(), 99);
    // TerminateProcess only starts the ending, so this waits until the process is really gone.
    WaitForSingleObject(process_.get(), 10000);
  }
}

bool ChildProcess::start(const std::string& commandLine) {
  STARTUPINFOA startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION started{};
  // CreateProcess wants a buffer it may write to, hence the copy.
  std::string line = commandLine;
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started)) {
    return false;
  }
  const ScopedHandle thread(started.hThread);
  process_.reset(started.hProcess);
  id_ = started.dwProcessId;
  return true;
}

DWORD ChildProcess::wait(int milliseconds) {
  if (!process_ || WaitForSingleObject(process_.get(), static_cast<DWORD>(milliseconds)) != WAIT_OBJECT_0) {
    return STILL_ACTIVE;
  }
  // The code is read only once the process has ended; before that it would be STILL_ACTIVE.
  DWORD code = STILL_ACTIVE;
  GetExitCodeProcess(process_.get(), &code);
  return code;
}

std::string temporaryFile(const char* prefix) {
  char folder[MAX_PATH] = {};
  char path[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, folder);
  // With 0 as the number, Windows picks a unique name and creates the empty file, which is left
  // for the caller to delete.
  GetTempFileNameA(folder, prefix, 0, path);
  return path;
}

std::string readWholeFile(const std::string& path) {
  std::string bytes;
  if (const ScopedFile file{std::fopen(path.c_str(), "rb")}) {
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof(buffer), file.get())) > 0) bytes.append(buffer, got);
  }
  return bytes;
}
