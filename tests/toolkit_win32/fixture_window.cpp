#include "tests/toolkit_win32/fixture_window.h"

#include "toolkit/controls/control.h"

FixtureWindow::FixtureWindow(std::string skinFile, ResourceType type)
    : skinFile_(std::move(skinFile)), type_(type) {}

HWND FixtureWindow::createPopup(const char* title, DWORD exStyle) {
  const HWND window = create(nullptr, title,
                             WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU,
                             exStyle, 0, 0, 0, 0);
  if (window == nullptr) record("create failed " + std::to_string(GetLastError()));
  return window;
}

void FixtureWindow::record(const std::string& event) {
  // Stored before the listener runs, so a listener that looks at `events` already finds the new
  // line there.
  events.push_back(event);
  if (onEvent) onEvent(event);
}

LRESULT FixtureWindow::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_KEYDOWN) record("keydown " + std::to_string(wParam));
  if (message == WM_TIMER) record("timer " + std::to_string(wParam));
  if (message == kFixtureCustomMessage) {
    record("custom " + std::to_string(message));
    return 42;
  }
  return WindowImplBase::handleMessage(message, wParam, lParam);
}

void FixtureWindow::onFinalMessage(HWND window) {
  WindowImplBase::onFinalMessage(window);
  record("final");
  if (quitOnFinal) PostQuitMessage(0);
  // Must stay the last statement, as no member may be touched after it. A window with
  // deleteOnFinal set has to come from `new`.
  if (deleteOnFinal) delete this;
}

void FixtureWindow::initWindow() {
  // The layout is there by now: its root and its size.
  const Size size = ui().clientSize();
  record("init " + std::to_string(size.width) + "x" + std::to_string(size.height) +
         (ui().root() != nullptr ? " built" : " empty"));
}

void FixtureWindow::layoutFailed(const LoadResult& result) { record("layout failed " + result.description()); }

bool FixtureWindow::responseDefaultKeyEvent(WPARAM key) {
  record("defaultkey " + std::to_string(key));
  // Other keys, Enter among them, are recorded but answered false.
  return key == VK_ESCAPE && escapeHandled;
}

void FixtureWindow::notify(const Notification& notification) {
  // A notification may carry no sender; it is recorded with "?" as the name.
  record(std::string(notification.type) + " " +
         (notification.sender != nullptr ? notification.sender->name() : std::string("?")));
  WindowImplBase::notify(notification);
}

std::unique_ptr<CControlUI> FixtureWindow::createControl(std::string_view elementName) {
  if (elementName == "Gauge") return std::make_unique<CControlUI>();
  return nullptr;
}
