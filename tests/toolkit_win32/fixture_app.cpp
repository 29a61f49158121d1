// The fixture window as a program of its own, for the tests that drive it
// from outside (drive_window.py, with xdotool) or watch it fail:
//
//   korvane_toolkit_fixture_app LAYOUT LOG
//
// builds LAYOUT from the program's skin resource, writes "ready X Y W H"
// (client origin on the screen, client size) to LOG, then every event of
// the window as a line. A click on btn_report adds a "state ..." line; a
// layout that cannot be built ends the program through the toolkit's
// failure path (message box, exit code 1). Whatever happens, the program
// ends by itself after kLifetimeMs (exit code 98), so no test leaves it
// behind.
#include <windows.h>

#include <cstdio>
#include <string>

#include "base/scoped.h"
#include "tests/toolkit_win32/fixture_window.h"
#include "toolkit/controls/container.h"
#include "toolkit/controls/rich_edit.h"
#include "toolkit/win32/message_loop.h"

namespace {

constexpr UINT kLifetimeMs = 100000;

void append(const std::string& path, const std::string& line) {
  if (const ScopedFile log{std::fopen(path.c_str(), "ab")}) std::fputs((line + "\n").c_str(), log.get());
}

std::string hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const char c : bytes) {
    out += kDigits[(static_cast<unsigned char>(c) >> 4) & 0xF];
    out += kDigits[static_cast<unsigned char>(c) & 0xF];
  }
  return out;
}

std::string state(FixtureWindow& window) {
  std::string line = "state";
  if (auto* edit = window.ui().findControlAs<CRichEditUI>("edit")) {
    line += " edit=" + hex(edit->text()) + " selection=" + std::to_string(edit->selectionStart()) + "," +
            std::to_string(edit->selectionEnd());
  }
  RECT rect{};
  GetWindowRect(window.hwnd(), &rect);
  line += " window=" + std::to_string(rect.left) + "," + std::to_string(rect.top) + "," +
          std::to_string(rect.right) + "," + std::to_string(rect.bottom);
  if (auto* column = window.ui().findControlAs<CContainerUI>("column")) {
    line += " column=" + std::to_string(column->pos().height()) + " scroll=" + std::to_string(column->scrollPos());
  }
  const CControlUI* focused = window.ui().focusedControl();
  line += " focus=" + (focused != nullptr ? focused->name() : std::string("none"));
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: korvane_toolkit_fixture_app LAYOUT LOG\n", stderr);
    return 2;
  }
  const std::string log = argv[2];
  // A thread timer fires in any loop of the thread, the message box's too.
  SetTimer(nullptr, 0, kLifetimeMs, [](HWND, UINT, UINT_PTR, DWORD) { ExitProcess(98); });
  FixtureWindow window(argv[1]);
  window.quitOnFinal = true;
  window.onEvent = [&](const std::string& event) {
    append(log, event);
    if (event == "click btn_report") append(log, state(window));
  };
  if (window.createPopup() == nullptr) return 3;
  window.centerWindow();
  window.showWindow();
  UpdateWindow(window.hwnd());
  POINT origin{0, 0};
  ClientToScreen(window.hwnd(), &origin);
  RECT client{};
  GetClientRect(window.hwnd(), &client);
  append(log, "ready " + std::to_string(origin.x) + " " + std::to_string(origin.y) + " " +
                  std::to_string(client.right) + " " + std::to_string(client.bottom));
  return runMessageLoop();
}
