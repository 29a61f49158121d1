// The wizard's report hand-over, read from inside: the entry point's window
// (openMainWindow, the real skin) in this program, an installation started
// as the Install button starts it, and the message loop run until the
// worker has ended. The worker's reports reach the window as posted
// messages; each costs the window's thread a repaint.
//
//   handover_bench FOLDER
//
// Result lines (timing.h): handover.before_main (from the process's creation
// to main: loader, DLLs, static initialisers), handover.messages (reports posted to the
// window), handover.ui_cpu (CPU time of the window's thread from the start
// of the installation to the worker's end, seconds), handover.process_cpu
// (the whole process's over the same time), handover.window_open and
// handover.window_open_cpu (making the window and its first paint, wall and
// CPU time, seconds), handover.repaint_cpu (one whole repaint of the
// window, CPU time, seconds).
#include <windows.h>

#include <objbase.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "app/main_frame.h"
#include "bench/timing.h"
#include "bench/win/measure_win.h"
#include "system/dll_search.h"
#include "toolkit/win32/message_loop.h"

namespace {

constexpr UINT kPollMs = 50;
constexpr UINT kLifetimeMs = 900000;

MainFrame* frame = nullptr;
double uiCpuAtStart = 0;
double processCpuAtStart = 0;
bool measured = false;

MainFrame* findFrame() {
  return dynamic_cast<MainFrame*>(CWindowWnd::fromHandle(FindWindowA("KorvaneInstallGui", nullptr)));
}

// On the window's thread, between its messages.
void poll() {
  if (measured || frame == nullptr || frame->workerRunning()) return;
  measured = true;
  bench::result("handover.messages", frame->postedReportsForTesting());
  bench::result("handover.ui_cpu", bench::threadCpuSeconds(GetCurrentThread()) - uiCpuAtStart);
  bench::result("handover.process_cpu", bench::processCpuSeconds(GetCurrentProcess()) - processCpuAtStart);
  PostMessageA(frame->hwnd(), WM_CLOSE, 0, 0);
  frame = nullptr;  // it deletes itself with its window
}

}  // namespace

// Wall time since this process was created: the loader, the DLLs and the
// static initialisers (libcurl's among them) before main.
double secondsSinceCreation() {
  FILETIME created{}, exited{}, kernel{}, user{}, now{};
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
  GetSystemTimeAsFileTime(&now);
  const auto ticks = [](const FILETIME& time) {
    return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  };
  return static_cast<double>(ticks(now) - ticks(created)) / 1e7;
}

int main(int argc, char** argv) {
  const double beforeMain = secondsSinceCreation();
  restrictDllSearchToSystem32();
  if (argc != 2) {
    std::fprintf(stderr, "usage: handover_bench FOLDER\n");
    return 2;
  }
  SetTimer(nullptr, 0, kLifetimeMs, [](HWND, UINT, UINT_PTR, DWORD) { ExitProcess(98); });
  bench::result("handover.before_main", beforeMain);
  if (FAILED(CoInitialize(nullptr))) return 3;
  const bench::Stopwatch opening;
  const double cpuBeforeOpening = bench::threadCpuSeconds(GetCurrentThread());
  if (!openMainWindow(GetModuleHandleA(nullptr))) return 4;
  frame = findFrame();
  if (frame == nullptr) return 5;
  UpdateWindow(frame->hwnd());
  bench::result("handover.window_open", opening.seconds());
  bench::result("handover.window_open_cpu", bench::threadCpuSeconds(GetCurrentThread()) - cpuBeforeOpening);

  // What one whole repaint of the window costs its thread: each report
  // repaints at most that much.
  constexpr int kRepaints = 40;
  const double cpuBeforeRepaints = bench::threadCpuSeconds(GetCurrentThread());
  for (int i = 0; i < kRepaints; ++i) {
    InvalidateRect(frame->hwnd(), nullptr, FALSE);
    UpdateWindow(frame->hwnd());
  }
  bench::result("handover.repaint_cpu",
                (bench::threadCpuSeconds(GetCurrentThread()) - cpuBeforeRepaints) / kRepaints);
  uiCpuAtStart = bench::threadCpuSeconds(GetCurrentThread());
  processCpuAtStart = bench::processCpuSeconds(GetCurrentProcess());
  // As the wizard's folder check leaves it.
  CreateDirectoryA((std::string(argv[1]) + "\\Korvane").c_str(), nullptr);
  frame->startInstallation(argv[1]);
  SetTimer(nullptr, 0, kPollMs, [](HWND, UINT, UINT_PTR, DWORD) { poll(); });
  runMessageLoop();
  return measured ? 0 : 1;
}
