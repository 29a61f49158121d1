// The host tests' window: a layout of the test skin (carried by the test
// programs as their "ZIPRES" 151 resource), with a record of what reached
// the window's overridable operations.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "toolkit/win32/window_impl_base.h"

class FixtureWindow : public WindowImplBase {
 public:
  explicit FixtureWindow(std::string skinFile, ResourceType type = ResourceType::kZipResource);

  // Creates the native window the way the installer creates its windows
  // (a captioned popup, which the toolkit turns frameless) at 0,0.
  HWND createPopup(const char* title = "KorvaneFixture", DWORD exStyle = 0);

  // "init", "click <name>", "defaultkey <vk>", "keydown <vk>",
  // "timer <id>", "custom <message>", "final", "layout failed <what>", in
  // order.
  std::vector<std::string> events;
  // Also told every event as it happens.
  std::function<void(const std::string&)> onEvent;
  bool quitOnFinal = false;
  // The object deletes itself once its native window is gone.
  bool deleteOnFinal = false;
  // What responseDefaultKeyEvent answers for Escape (Enter: never handled).
  bool escapeHandled = true;

 protected:
  const char* windowClassName() const override { return "KorvaneToolkitFixture"; }
  LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void onFinalMessage(HWND window) override;
  void initWindow() override;
  std::string skinFile() const override { return skinFile_; }
  void layoutFailed(const LoadResult& result) override;
  bool responseDefaultKeyEvent(WPARAM key) override;
  ResourceType resourceType() const override { return type_; }
  int resourceId() const override { return 151; }
  void notify(const Notification& notification) override;
  std::unique_ptr<CControlUI> createControl(std::string_view elementName) override;

 private:
  void record(const std::string& event);

  std::string skinFile_;
  ResourceType type_;
};

// The message the fixture's custom handler answers (with 42, handled).
inline constexpr UINT kFixtureCustomMessage = WM_APP + 7;
