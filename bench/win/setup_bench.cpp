// Drives window programs from outside, as a user starts them.
//
//   setup_bench paint ROUNDS COMMAND...
//     Starts each COMMAND (a program's path without spaces, and its
//     arguments, as one argument) in turn, ROUNDS times, and times it from
//     CreateProcess until its window is visible with nothing left to paint
//     (no update region: painted once), after one round that is not
//     counted. Then closes it. Result lines paint.<i> (median seconds, i
//     from 0 in the order given) and memory.idle.<i> (median peak working
//     set, bytes).
//
//   setup_bench install PROGRAM
//     Starts KorvaneSetup.exe, clicks Install (the window's own client
//     point, by posted mouse messages) and waits for the finish page (the
//     window 339 pixels high). Result lines: memory.install (peak working
//     set, bytes), install.ui_cpu (CPU time of its main thread, the window's,
//     seconds) and install.wall.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/win_handles.h"
#include "bench/timing.h"
#include "bench/win/measure_win.h"

namespace {

constexpr DWORD kStartLimitMs = 60000;
constexpr double kInstallLimitSeconds = 900;
constexpr POINT kInstallButton = {328, 329};  // client point of btn_install
constexpr int kFinishHeight = 339;

struct Started {
  ScopedHandle process;
  ScopedHandle thread;
  DWORD processId = 0;
};

// `commandLine`: the program's path (no spaces in it), then its arguments.
bool start(const std::string& commandLine, Started& started) {
  std::string line = commandLine;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
    std::fprintf(stderr, "setup_bench: cannot start %s (%lu)\n", commandLine.c_str(), GetLastError());
    return false;
  }
  started.process.reset(info.hProcess);
  started.thread.reset(info.hThread);
  started.processId = info.dwProcessId;
  return true;
}

struct WindowSearch {
  DWORD processId;
  HWND found;
};

// The process's visible top-level window.
HWND windowOf(DWORD processId) {
  WindowSearch search{processId, nullptr};
  EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        auto* s = reinterpret_cast<WindowSearch*>(data);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner != s->processId || !IsWindowVisible(window)) return TRUE;
        s->found = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Asks the program to close; ends it if it will not.
void close(const Started& started) {
  if (const HWND window = windowOf(started.processId)) PostMessageA(window, WM_CLOSE, 0, 0);
  if (WaitForSingleObject(started.process.get(), 15000) != WAIT_OBJECT_0) {
    TerminateProcess(started.process.get(), 1);
    WaitForSingleObject(started.process.get(), 5000);
  }
}

// Polls (WaitForInputIdle is no sign under Wine: a program that peeks at
// its queue while it starts counts as idle before it has a window).
bool waitForFirstPaint(const Started& started, const bench::Stopwatch& watch) {
  while (watch.seconds() * 1000 < kStartLimitMs) {
    const HWND window = windowOf(started.processId);
    if (window != nullptr && !GetUpdateRect(window, nullptr, FALSE)) return true;
    if (WaitForSingleObject(started.process.get(), 1) == WAIT_OBJECT_0) return false;
  }
  return false;
}

int paint(int rounds, const std::vector<std::string>& programs) {
  std::vector<std::vector<double>> times(programs.size());
  std::vector<std::vector<double>> memory(programs.size());
  // Round 0 is not counted: the first window of a fresh Wine server also
  // starts Wine's desktop process.
  for (int round = 0; round <= rounds; ++round) {
    for (size_t i = 0; i < programs.size(); ++i) {
      Started started;
      const bench::Stopwatch watch;
      if (!start(programs[i], started)) return 1;
      if (!waitForFirstPaint(started, watch)) {
        std::fprintf(stderr, "setup_bench: %s never painted its window\n", programs[i].c_str());
        close(started);
        return 1;
      }
      const double elapsed = watch.seconds();
      if (round > 0) {
        times[i].push_back(elapsed);
        memory[i].push_back(bench::peakWorkingSet(started.process.get()));
      }
      close(started);
    }
  }
  for (size_t i = 0; i < programs.size(); ++i) {
    bench::result(("paint." + std::to_string(i)).c_str(), bench::median(times[i]));
    bench::result(("memory.idle." + std::to_string(i)).c_str(), bench::median(memory[i]));
  }
  return 0;
}

void click(HWND window, POINT at) {
  const LPARAM where = MAKELPARAM(at.x, at.y);
  PostMessageA(window, WM_MOUSEMOVE, 0, where);
  PostMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, where);
  PostMessageA(window, WM_LBUTTONUP, 0, where);
}

int height(HWND window) {
  RECT rect{};
  return GetWindowRect(window, &rect) ? rect.bottom - rect.top : 0;
}

int install(const std::string& program) {
  Started started;
  const bench::Stopwatch watch;
  if (!start(program, started)) return 1;
  if (!waitForFirstPaint(started, watch)) {
    std::fprintf(stderr, "setup_bench: the installer never painted its window\n");
    close(started);
    return 1;
  }
  const HWND window = windowOf(started.processId);
  if (window == nullptr) {
    std::fprintf(stderr, "setup_bench: no installer window\n");
    close(started);
    return 1;
  }
  click(window, kInstallButton);
  while (height(window) != kFinishHeight) {
    if (watch.seconds() > kInstallLimitSeconds ||
        WaitForSingleObject(started.process.get(), 0) == WAIT_OBJECT_0) {
      std::fprintf(stderr, "setup_bench: the installation did not finish\n");
      close(started);
      return 1;
    }
    Sleep(20);
  }
  const double wall = watch.seconds();
  const double uiCpu = bench::threadCpuSeconds(started.thread.get());
  const double peak = bench::peakWorkingSet(started.process.get());
  close(started);
  bench::result("memory.install", peak);
  bench::result("install.ui_cpu", uiCpu);
  bench::result("install.wall", wall);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "paint" && argc >= 4) {
    return paint(std::max(1, std::atoi(argv[2])), std::vector<std::string>(argv + 3, argv + argc));
  }
  if (mode == "install" && argc == 3) return install(argv[2]);
  std::fprintf(stderr, "usage: setup_bench paint ROUNDS COMMAND... | install PROGRAM\n");
  return 2;
}
