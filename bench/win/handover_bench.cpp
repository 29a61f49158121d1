// The wizard's report hand-over, read from inside: the entry point's window
// (openMainWindow, the real skin) in this program, an installation started
// as the Install button starts it, and the message loop run until the
// worker has ended. The worker's reports reach the window as posted
// messages; each costs the window's thread a repaint of what changed.
//
//   handover_bench FOLDER [REPORTS_FILE]
//
// REPORTS_FILE gets one line per report the window applied before the
// run's last stage: the seconds since the first report, the bar's position
// and the status text then shown ("SECONDS POSITION TEXT"). handover_peer
// replays exactly these in a bare window of common controls.
//
// Result lines (timing.h): handover.before_main (from the process's creation
// to main: loader, DLLs, static initialisers), handover.messages (reports
// posted to the window), handover.reports and handover.reports_cpu (the
// reports applied before the run's last stage, and the CPU time of the
// window's thread from the first page change to that stage: no page change,
// only reports and what the window does meanwhile), handover.ui_cpu (CPU
// time of the window's thread from the start of the installation to the
// worker's end, seconds), handover.process_cpu (the whole process's over the
// same time), handover.window_open and handover.window_open_cpu (making the
// window and its first paint, wall and CPU time, seconds),
// handover.repaint_cpu (one whole repaint of the window, CPU time, seconds).
#include <windows.h>

#include <objbase.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "app/main_frame.h"
#include "app/main_frame_internal.h"
#include "base/scoped.h"
#include "bench/timing.h"
#include "bench/win/measure_win.h"
#include "install/install.h"
#include "system/dll_search.h"
#include "toolkit/controls/progress.h"
#include "toolkit/win32/message_loop.h"

namespace {

constexpr DWORD kLifetimeMs = 900000;

MainFrame* findFrame() {
  return dynamic_cast<MainFrame*>(CWindowWnd::fromHandle(FindWindowA(kWindowClassName, nullptr)));
}

bool isLastStage(LPARAM stage) {
  return stage == InstallStage::Done || stage == InstallStage::DownloadFailed ||
         stage == InstallStage::ExtractFailed;
}

struct Shown {
  double seconds;
  int position;
  std::string text;
};

}  // namespace

// Wall time since this process was created: the loader, the DLLs and the
// static initialisers before main.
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
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: handover_bench FOLDER [REPORTS_FILE]\n");
    return 2;
  }
  SetTimer(nullptr, 0, kLifetimeMs, [](HWND, UINT, UINT_PTR, DWORD) { ExitProcess(98); });
  bench::result("handover.before_main", beforeMain);
  if (FAILED(CoInitialize(nullptr))) return 3;
  const bench::Stopwatch opening;
  const double cpuBeforeOpening = bench::threadCpuSeconds(GetCurrentThread());
  if (!openMainWindow(GetModuleHandleA(nullptr))) return 4;
  MainFrame* frame = findFrame();
  if (frame == nullptr) return 5;
  const HWND window = frame->hwnd();
  UpdateWindow(window);
  bench::result("handover.window_open", opening.seconds());
  bench::result("handover.window_open_cpu", bench::threadCpuSeconds(GetCurrentThread()) - cpuBeforeOpening);

  // What one whole repaint of the window costs its thread: each report
  // repaints at most that much.
  constexpr int kRepaints = 40;
  const double cpuBeforeRepaints = bench::threadCpuSeconds(GetCurrentThread());
  for (int i = 0; i < kRepaints; ++i) {
    InvalidateRect(window, nullptr, FALSE);
    UpdateWindow(window);
  }
  bench::result("handover.repaint_cpu",
                (bench::threadCpuSeconds(GetCurrentThread()) - cpuBeforeRepaints) / kRepaints);
  const double uiCpuAtStart = bench::threadCpuSeconds(GetCurrentThread());
  const double processCpuAtStart = bench::processCpuSeconds(GetCurrentProcess());
  // As the wizard's folder check leaves it.
  CreateDirectoryA((std::string(argv[1]) + "\\Korvane").c_str(), nullptr);
  frame->startInstallation(argv[1]);
  UpdateWindow(window);  // the progress page, before the first report
  const double reportsCpuAtStart = bench::threadCpuSeconds(GetCurrentThread());

  // The toolkit's loop, one message at a time, to see each report applied.
  std::vector<Shown> shown;
  bench::Stopwatch sinceFirst;
  double reportsCpu = -1;
  int messages = 0;
  MSG message{};
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    const bool report = message.hwnd == window && message.message == kReportMessage;
    if (report && message.wParam == kWorkerEnded) {
      messages = frame->postedReportsForTesting();
    }
    const bool counted = report && message.wParam != kWorkerEnded && reportsCpu < 0;
    if (counted && message.wParam == kStageReport && isLastStage(message.lParam)) {
      reportsCpu = bench::threadCpuSeconds(GetCurrentThread()) - reportsCpuAtStart;
    }
    if (!preTranslateMessage(message)) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
    if (counted && reportsCpu < 0) {
      if (shown.empty()) sinceFirst.restart();
      const auto* bar = frame->ui().findControlAs<CProgressUI>("slr_progress");
      const CControlUI* tip = frame->findControl("progress_tip");
      shown.push_back({sinceFirst.seconds(), bar != nullptr ? bar->value() : 0, tip != nullptr ? tip->text() : ""});
    }
    if (report && message.wParam == kWorkerEnded) {
      bench::result("handover.ui_cpu", bench::threadCpuSeconds(GetCurrentThread()) - uiCpuAtStart);
      bench::result("handover.process_cpu", bench::processCpuSeconds(GetCurrentProcess()) - processCpuAtStart);
      PostMessageA(window, WM_CLOSE, 0, 0);  // the frame deletes itself with its window
    }
  }
  if (messages == 0 || reportsCpu < 0) return 1;
  bench::result("handover.messages", messages);
  bench::result("handover.reports", static_cast<double>(shown.size()));
  bench::result("handover.reports_cpu", reportsCpu);
  if (argc == 3) {
    const ScopedFile out(std::fopen(argv[2], "w"));
    if (!out) return 6;
    for (const Shown& s : shown) std::fprintf(out.get(), "%.6f %d %s\n", s.seconds, s.position, s.text.c_str());
  }
  return 0;
}
