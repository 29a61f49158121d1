// The peer of the wizard's report hand-over: the least a Win32 program does
// to show the same reports. One window of the wizard's size with a common
// controls progress bar and a static text; a second thread posts the
// reports that handover_bench recorded, at the times they came there, and
// the window's thread applies each (PBM_SETPOS, SetWindowTextA) and lets
// the controls paint themselves.
//
//   handover_peer REPORTS_FILE
//
// REPORTS_FILE: handover_bench's, "SECONDS POSITION TEXT" per line.
// Result lines (timing.h): peer.reports, peer.reports_cpu (CPU time of the
// window's thread from before the first report to the last one painted).
#include <windows.h>

#include <commctrl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "base/scoped.h"
#include "bench/timing.h"
#include "bench/win/measure_win.h"

namespace {

constexpr UINT kReport = WM_APP + 1;  // wParam: index into the reports
constexpr UINT kLast = WM_APP + 2;

struct Report {
  double seconds;
  int position;
  std::string text;
};

struct Peer {
  std::vector<Report> reports;
  HWND bar = nullptr;
  HWND text = nullptr;
  double cpuAtEnd = -1;
};

Peer* peer = nullptr;

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case kReport: {
      const Report& report = peer->reports[wParam];
      SendMessageA(peer->bar, PBM_SETPOS, static_cast<WPARAM>(report.position), 0);
      SetWindowTextA(peer->text, report.text.c_str());
      return 0;
    }
    case kLast:
      UpdateWindow(window);  // the last report painted too
      peer->cpuAtEnd = bench::threadCpuSeconds(GetCurrentThread());
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}

bool readReports(const char* path, std::vector<Report>& reports) {
  const ScopedFile in(std::fopen(path, "r"));
  if (!in) return false;
  char line[512];
  while (std::fgets(line, sizeof line, in.get()) != nullptr) {
    char* end = nullptr;
    Report report{std::strtod(line, &end), 0, {}};
    report.position = static_cast<int>(std::strtol(end, &end, 10));
    if (*end == ' ') ++end;
    report.text.assign(end);
    while (!report.text.empty() && (report.text.back() == '\n' || report.text.back() == '\r')) report.text.pop_back();
    reports.push_back(report);
  }
  return !reports.empty();
}

}  // namespace

int main(int argc, char** argv) {
  Peer state;
  if (argc != 2 || !readReports(argv[1], state.reports)) {
    std::fprintf(stderr, "usage: handover_peer REPORTS_FILE (with at least one report)\n");
    return 2;
  }
  peer = &state;
  const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_PROGRESS_CLASS};
  if (!InitCommonControlsEx(&controls)) return 3;
  const HINSTANCE instance = GetModuleHandleA(nullptr);
  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = windowProc;
  windowClass.hInstance = instance;
  windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  windowClass.lpszClassName = "KorvaneHandoverPeer";
  if (RegisterClassA(&windowClass) == 0) return 3;
  const DWORD style = WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU;
  const HWND window = CreateWindowExA(0, windowClass.lpszClassName, "Peer", style, 100, 100, 656, 415, nullptr,
                                      nullptr, instance, nullptr);
  if (window == nullptr) return 3;
  // Where the wizard has its bar and its status text.
  state.bar = CreateWindowExA(0, PROGRESS_CLASSA, "", WS_CHILD | WS_VISIBLE, 40, 300, 576, 8, window, nullptr,
                              instance, nullptr);
  state.text = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE | SS_LEFT, 40, 316, 300, 20, window,
                               nullptr, instance, nullptr);
  if (state.bar == nullptr || state.text == nullptr) return 3;
  SendMessageA(state.bar, PBM_SETRANGE32, 0, 100);
  UpdateWindow(window);

  const double cpuAtStart = bench::threadCpuSeconds(GetCurrentThread());
  std::thread poster([&state, window] {
    const auto start = std::chrono::steady_clock::now();
    for (size_t i = 0; i < state.reports.size(); ++i) {
      std::this_thread::sleep_until(start + std::chrono::duration<double>(state.reports[i].seconds));
      PostMessageA(window, kReport, i, 0);
    }
    PostMessageA(window, kLast, 0, 0);
  });
  MSG message{};
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  poster.join();
  if (state.cpuAtEnd < 0) return 4;
  bench::result("peer.reports", static_cast<double>(state.reports.size()));
  bench::result("peer.reports_cpu", state.cpuAtEnd - cpuAtStart);
  return 0;
}
