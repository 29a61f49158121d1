// The installer's window in a program of the test's own: the entry point's
// MainFrame (openMainWindow) with the real skin, driven from outside with
// xdotool (drive_installer.py) and read from inside, since another
// process's controls cannot be read under Wine.
//
//   korvane_installer_host LOG COMMANDS
//
// Writes "ready" to LOG once the window shows, then follows COMMANDS (a file
// the driver appends lines to), answering each with "done N" after its
// effect, N counting commands from 1:
//   state             a line "state N {json}": the window, the frame's
//                     fields, every named control, every dialog's window
//   privacy           what a click on btn_PrivacyPolicy does (no layout
//                     has that button)
//   progress P        the install job's reports, made on another thread as
//   stage S           the worker makes them
//   folder TEXT       sets edit_dir's text (UTF-8), as typing would
//   close             a close request (WM_CLOSE), as from the taskbar
//   accessible CLASS  a line "accessible N {json}": the accessible object of
//                     that window's client area (KorvaneInstallGui or a
//                     dialog's class) as a screen reader reads it, through
//                     AccessibleObjectFromWindow
//   action CLASS ID   its child ID's default action (accDoDefaultAction)
//   focus CLASS NAME  gives that window's control NAME the keyboard focus,
//                     or none for "-", as the program does
//   events            a line "events N [json]": the WinEvents this process
//                     raised since the last "events", as an out-of-context
//                     hook hears them, each with what it named
// Ends with "exit" when the window has gone and the message loop returned;
// after kLifetimeMs it ends by itself (exit code 98).
#include <windows.h>

#include <objbase.h>
#include <oleacc.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/main_frame.h"
#include "app/run_language.h"
#include "base/scoped.h"
#include "base/win_handles.h"
#include "toolkit/controls/container.h"
#include "toolkit/controls/progress.h"
#include "toolkit/input/focus.h"
#include "toolkit/win32/encoding.h"
#include "toolkit/win32/message_loop.h"
#include "ui/dialogs.h"

namespace {

constexpr UINT kLifetimeMs = 170000;
constexpr UINT kPollMs = 40;

std::string logPath;
std::string commandsPath;
size_t commandsRead = 0;
int commandNumber = 0;

void append(const std::string& line) {
  ScopedFile log(std::fopen(logPath.c_str(), "ab"));
  if (!log) return;
  std::fputs((line + "\n").c_str(), log.get());
}

std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (const unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string flag(bool value) { return value ? "true" : "false"; }

std::string rect(int left, int top, int right, int bottom) {
  return "\"x\":" + std::to_string(left) + ",\"y\":" + std::to_string(top) + ",\"w\":" +
         std::to_string(right - left) + ",\"h\":" + std::to_string(bottom - top);
}

CContainerUI* scrollingColumn(CControlUI* control) {
  CContainerUI* container = control != nullptr ? control->asContainer() : nullptr;
  if (container == nullptr) return nullptr;
  if (container->verticalScrollBar() != nullptr) return container;
  for (size_t i = 0; i < container->count(); ++i) {
    if (CContainerUI* found = scrollingColumn(container->childAt(i))) return found;
  }
  return nullptr;
}

// Rectangles in the window's pixels, where clicks land; "units" in the
// layout's.
std::string controlJson(WindowImplBase& window, const char* name) {
  const CControlUI* control = window.findControl(name);
  if (control == nullptr) return quoted(name) + ":null";
  const Rect& units = control->pos();
  const Rect pos = window.ui().scale().toDevice(units);
  std::string json = quoted(name) + ":{\"text\":" + quoted(control->text()) +
                     ",\"visible\":" + flag(isShown(*control)) + ",\"enabled\":" + flag(control->isEnabled()) +
                     "," + rect(pos.left, pos.top, pos.right, pos.bottom) +
                     ",\"units\":{" + rect(units.left, units.top, units.right, units.bottom) + "}" +
                     ",\"bkimage\":" + quoted(control->bkImage());
  if (const auto* bar = dynamic_cast<const CProgressUI*>(control)) {
    json += ",\"value\":" + std::to_string(bar->value());
  }
  if (const auto* pages = dynamic_cast<const CTabLayoutUI*>(control)) {
    json += ",\"page\":" + std::to_string(pages->currentSelection());
  }
  return json + "}";
}

// Where the keyboard is: the focused control, the one the cue is drawn
// round, and whether the native window has the focus.
std::string focusJson(WindowImplBase& window) {
  const CControlUI* focused = window.ui().focusedControl();
  const CControlUI* cue = window.ui().focusCueControl();
  return "{\"control\":" + (focused != nullptr ? quoted(focused->name()) : std::string("null")) +
         ",\"cue\":" + (cue != nullptr ? quoted(cue->name()) : std::string("null")) +
         ",\"window\":" + flag(window.ui().isWindowFocused()) + "}";
}

std::string windowJson(HWND window) {
  if (window == nullptr || !IsWindow(window)) return "null";
  RECT r{};
  GetWindowRect(window, &r);
  char title[256] = {};
  GetWindowTextA(window, title, sizeof title);
  return "{" + rect(r.left, r.top, r.right, r.bottom) + ",\"visible\":" + flag(IsWindowVisible(window) != FALSE) +
         ",\"iconic\":" + flag(IsIconic(window) != FALSE) +
         ",\"foreground\":" + flag(GetForegroundWindow() == window) +
         ",\"style\":" + std::to_string(static_cast<unsigned long>(GetWindowLongPtrA(window, GWL_STYLE))) +
         ",\"exstyle\":" + std::to_string(static_cast<unsigned long>(GetWindowLongPtrA(window, GWL_EXSTYLE))) +
         ",\"title\":" + quoted(title) + "}";
}

std::vector<HWND> topLevelWindowsOfClass(const char* className) {
  struct Search {
    const char* name;
    std::vector<HWND> found;
  } search{className, {}};
  EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        auto* s = reinterpret_cast<Search*>(data);
        char name[256] = {};
        GetClassNameA(window, name, sizeof name);
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        if (process == GetCurrentProcessId() && std::string(name) == s->name) s->found.push_back(window);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::string dialogJson(const char* className, DialogWindow& dialog) {
  const std::vector<HWND> windows = topLevelWindowsOfClass(className);
  std::string json = quoted(className) + ":{\"count\":" + std::to_string(windows.size()) +
                     ",\"window\":" + windowJson(dialog.hwnd());
  json += ",\"controls\":{" + controlJson(dialog, "btn_close") + "," + controlJson(dialog, "btn_ok") + "," +
          controlJson(dialog, "btn_cancel") + "}";
  json += ",\"focus\":" + focusJson(dialog);
  if (CContainerUI* column = scrollingColumn(dialog.ui().root())) {
    const Rect pos = dialog.ui().scale().toDevice(column->pos());
    json += ",\"column\":{" + rect(pos.left, pos.top, pos.right, pos.bottom) +
            ",\"scroll\":" + std::to_string(column->scrollPos()) +
            ",\"range\":" + std::to_string(column->scrollRange()) + "}";
  }
  return json + "}";
}

// -- what a screen reader reads ---------------------------------------------

HWND windowOfClass(const std::string& className) {
  const std::vector<HWND> windows = topLevelWindowsOfClass(className.c_str());
  return windows.empty() ? nullptr : windows.front();
}

std::string bstrJson(HRESULT hr, BSTR text) {
  std::string json = hr == S_OK && text != nullptr ? quoted(toUtf8(text)) : "null";
  SysFreeString(text);
  return json;
}

VARIANT childVariant(LONG id) {
  VARIANT child;
  VariantInit(&child);
  child.vt = VT_I4;
  child.lVal = id;
  return child;
}

std::string childId(const VARIANT& v) {
  if (v.vt == VT_I4) return std::to_string(v.lVal);
  return v.vt == VT_EMPTY ? "null" : "\"vt" + std::to_string(v.vt) + "\"";
}

// One object or child, as a screen reader asks about it.
std::string elementJson(IAccessible& object, LONG id) {
  const VARIANT child = childVariant(id);
  BSTR text = nullptr;
  std::string json = "{\"id\":" + std::to_string(id);
  HRESULT hr = object.get_accName(child, &text);
  json += ",\"name\":" + bstrJson(hr, text);
  text = nullptr;
  hr = object.get_accValue(child, &text);
  json += ",\"value\":" + bstrJson(hr, text);
  text = nullptr;
  hr = object.get_accDefaultAction(child, &text);
  json += ",\"action\":" + bstrJson(hr, text);
  VARIANT role;
  VariantInit(&role);
  object.get_accRole(child, &role);
  json += ",\"role\":" + std::to_string(role.vt == VT_I4 ? role.lVal : -1);
  VARIANT state;
  VariantInit(&state);
  object.get_accState(child, &state);
  json += ",\"state\":" + std::to_string(state.vt == VT_I4 ? state.lVal : -1);
  LONG left = 0, top = 0, width = 0, height = 0;
  object.accLocation(&left, &top, &width, &height, child);
  json += ",\"location\":{" + rect(left, top, left + width, top + height) + "}";
  // What a screen reader finds under the pointer at the middle of it.
  VARIANT hit;
  VariantInit(&hit);
  object.accHitTest(left + width / 2, top + height / 2, &hit);
  json += ",\"hit\":" + childId(hit);
  VariantClear(&hit);
  return json + "}";
}

std::string accessibleJson(const std::string& className) {
  const HWND window = windowOfClass(className);
  if (window == nullptr) return "null";
  IAccessible* raw = nullptr;
  const HRESULT hr = AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                                reinterpret_cast<void**>(&raw));
  ScopedCom<IAccessible> object(raw);
  if (FAILED(hr) || !object) return "{\"error\":" + std::to_string(static_cast<long>(hr)) + "}";
  LONG count = 0;
  object.get()->get_accChildCount(&count);
  std::string json = "{\"self\":" + elementJson(*object.get(), CHILDID_SELF) + ",\"count\":" + std::to_string(count);
  VARIANT focus;
  VariantInit(&focus);
  object.get()->get_accFocus(&focus);
  json += ",\"focus\":" + childId(focus);
  VariantClear(&focus);
  json += ",\"children\":[";
  for (LONG id = 1; id <= count; ++id) json += (id > 1 ? "," : "") + elementJson(*object.get(), id);
  json += "]";
  // Walking the children as a screen reader's object navigation does.
  json += ",\"navigation\":[";
  VARIANT at = childVariant(CHILDID_SELF);
  VARIANT next;
  VariantInit(&next);
  bool first = true;
  for (LONG direction = NAVDIR_FIRSTCHILD; object.get()->accNavigate(direction, at, &next) == S_OK && next.vt == VT_I4;
       direction = NAVDIR_NEXT) {
    json += (first ? "" : ",") + std::to_string(next.lVal);
    first = false;
    at = next;
    if (next.lVal > count) break;
  }
  return json + "]}";
}

std::string doAction(const std::string& className, LONG id) {
  const HWND window = windowOfClass(className);
  if (window == nullptr) return "no window";
  IAccessible* raw = nullptr;
  HRESULT hr = AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                          reinterpret_cast<void**>(&raw));
  ScopedCom<IAccessible> object(raw);
  if (FAILED(hr) || !object) return "no object";
  hr = object.get()->accDoDefaultAction(childVariant(id));
  return std::to_string(static_cast<long>(hr));
}

// The WinEvents heard, as JSON objects.
std::vector<std::string>& heardEvents() {
  static std::vector<std::string> heard;
  return heard;
}

void CALLBACK heardEvent(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG child, DWORD, DWORD) {
  char className[128] = {};
  if (window != nullptr) GetClassNameA(window, className, sizeof className);
  std::string json = "{\"event\":" + std::to_string(event) + ",\"class\":" + quoted(className) +
                     ",\"object\":" + std::to_string(object) + ",\"child\":" + std::to_string(child);
  // What a screen reader would read of it now.
  IAccessible* raw = nullptr;
  VARIANT named;
  VariantInit(&named);
  if (window != nullptr && SUCCEEDED(AccessibleObjectFromEvent(window, object, child, &raw, &named)) &&
      raw != nullptr) {
    ScopedCom<IAccessible> found(raw);
    BSTR text = nullptr;
    const HRESULT hr = found.get()->get_accName(named, &text);
    json += ",\"name\":" + bstrJson(hr, text);
    text = nullptr;
    const HRESULT valueHr = found.get()->get_accValue(named, &text);
    json += ",\"value\":" + bstrJson(valueHr, text);
  }
  VariantClear(&named);
  heardEvents().push_back(json + "}");
}

std::string takeEvents() {
  std::string json = "[";
  for (size_t i = 0; i < heardEvents().size(); ++i) json += (i > 0 ? "," : "") + heardEvents()[i];
  heardEvents().clear();
  return json + "]";
}

MainFrame* frame() {
  return dynamic_cast<MainFrame*>(CWindowWnd::fromHandle(FindWindowA(kWindowClassName, nullptr)));
}

std::string state() {
  std::string json = "{";
  MainFrame* main = frame();
  if (main == nullptr) {
    json += "\"window\":null";
  } else {
    POINT origin{0, 0};
    ClientToScreen(main->hwnd(), &origin);
    json += "\"window\":" + windowJson(main->hwnd());
    json += ",\"client\":{\"x\":" + std::to_string(origin.x) + ",\"y\":" + std::to_string(origin.y) + "}";
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoA(MonitorFromWindow(main->hwnd(), MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT& work = monitor.rcWork;
    json += ",\"workArea\":{" + rect(work.left, work.top, work.right, work.bottom) + "}";
    json += ",\"dpi\":" + std::to_string(main->ui().scale().dpi);
    json += ",\"focus\":" + focusJson(*main);
    // The worker sets installFolder at its start; it is read only once the
    // worker has ended, as the window reads it.
    const std::string folder = main->workerRunning() ? std::string() : main->installFolder();
    json += ",\"frame\":{\"installFolder\":" + quoted(folder) +
            ",\"moreShown\":" + flag(main->moreShown()) +
            ",\"backgroundIndex\":" + std::to_string(main->backgroundIndex()) +
            ",\"workerRunning\":" + flag(main->workerRunning()) +
            ",\"postedReports\":" + std::to_string(main->postedReportsForTesting()) + "}";
    json += ",\"controls\":{";
    const char* names[] = {"wizard_setup_tab", "btn_min",        "btn_close",     "btn_install",
                           "btn_EULA",         "btn_show_more",  "btn_hide_more", "more_config_info",
                           "edit_dir",         "btn_select_dir", "progress_png",  "slr_progress",
                           "progress_tip",     "btn_hide",       "btn_exec"};
    bool first = true;
    for (const char* name : names) {
      json += (first ? "" : ",") + controlJson(*main, name);
      first = false;
    }
    json += "}";
  }
  json += ",\"dialogs\":{" + dialogJson("SMART_MESSAGE_BOX", SmartMessageBox::instance()) + "," +
          dialogJson("PATH_MESSAGE_BOX", PathMessageBox::instance()) + "," +
          dialogJson("EULA_TXT", eulaTxt::instance()) + "," +
          dialogJson("PRIVACY_POLICY_TXT", privacypolicyTxt::instance()) + "}";
  return json + "}";
}

void runCommand(const std::string& line) {
  ++commandNumber;
  const std::string number = std::to_string(commandNumber);
  const size_t blank = line.find(' ');
  const std::string word = line.substr(0, blank);
  const std::string rest = blank == std::string::npos ? std::string() : line.substr(blank + 1);
  MainFrame* main = frame();
  if (word == "state") {
    append("state " + number + " " + state());
  } else if (main != nullptr && word == "privacy") {
    CControlUI link;
    link.setName("btn_PrivacyPolicy");
    main->onClick(link);
  } else if (main != nullptr && (word == "progress" || word == "stage")) {
    const int value = std::atoi(rest.c_str());
    std::thread([main, word, value] {
      if (word == "progress") {
        main->onInstallProgress(value, std::string());
      } else {
        main->onInstallStage(value);
      }
    }).join();
  } else if (main != nullptr && word == "folder") {
    if (CControlUI* field = main->findControl("edit_dir")) field->setText(rest);
  } else if (main != nullptr && word == "close") {
    PostMessageA(main->hwnd(), WM_CLOSE, 0, 0);
  } else if (word == "accessible") {
    append("accessible " + number + " " + accessibleJson(rest));
  } else if (word == "action") {
    const size_t blank2 = rest.find(' ');
    const std::string result = doAction(rest.substr(0, blank2), std::atol(rest.c_str() + blank2 + 1));
    append("action " + number + " " + result);
  } else if (word == "focus") {
    const size_t blank2 = rest.find(' ');
    auto* window = dynamic_cast<WindowImplBase*>(CWindowWnd::fromHandle(windowOfClass(rest.substr(0, blank2))));
    const std::string name = blank2 == std::string::npos ? std::string("-") : rest.substr(blank2 + 1);
    if (window != nullptr) window->ui().setFocus(name == "-" ? nullptr : window->findControl(name));
  } else if (word == "events") {
    append("events " + number + " " + takeEvents());
  } else if (main != nullptr && word == "dpi") {
    // As Windows tells a window moved to a monitor of another scale: the
    // new DPI and a rectangle for it, here the same top left.
    const int dpi = std::atoi(rest.c_str());
    const Size size = Scale{dpi}.toDevice(main->ui().clientSize());
    RECT now{};
    GetWindowRect(main->hwnd(), &now);
    RECT suggested{now.left, now.top, now.left + size.width, now.top + size.height};
    SendMessageA(main->hwnd(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
  }
  append("done " + number);
}

void pollCommands() {
  // A command may run a loop of its own (the folder dialog), in which this
  // timer fires again.
  static bool polling = false;
  if (polling) return;
  struct Guard {
    Guard() { polling = true; }
    ~Guard() { polling = false; }
  } guard;
  std::ifstream commands(commandsPath, std::ios::binary);
  if (!commands) return;
  std::string all((std::istreambuf_iterator<char>(commands)), std::istreambuf_iterator<char>());
  while (true) {
    const size_t end = all.find('\n', commandsRead);
    if (end == std::string::npos) break;
    std::string line = all.substr(commandsRead, end - commandsRead);
    commandsRead = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) runCommand(line);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: korvane_installer_host LOG COMMANDS\n", stderr);
    return 2;
  }
  logPath = argv[1];
  commandsPath = argv[2];
  // Thread timers fire in every loop of the thread (dialogs' too).
  SetTimer(nullptr, 0, kLifetimeMs, [](HWND, UINT, UINT_PTR, DWORD) { ExitProcess(98); });
  if (FAILED(CoInitialize(nullptr))) return 3;
  // Out of context, as a screen reader in another process hears them. Only
  // this thread's: every window of ours raises its events here, and Wine
  // calls a hook in the thread that raised the event, so one of the install
  // worker's (a window COM makes for it) would run the hook beside this
  // thread, on the same record.
  SetWinEventHook(EVENT_MIN, EVENT_MAX, nullptr, heardEvent, GetCurrentProcessId(), GetCurrentThreadId(),
                  WINEVENT_OUTOFCONTEXT);
  // As the program speaks: the user's preferred language (the bed's LANG).
  speakTheRunsLanguage("", {});
  if (!openMainWindow(GetModuleHandleA(nullptr))) return 4;
  UpdateWindow(frame()->hwnd());
  append("ready");
  SetTimer(nullptr, 0, kPollMs, [](HWND, UINT, UINT_PTR, DWORD) { pollCommands(); });
  runMessageLoop();
  append("exit");
  return 0;
}
