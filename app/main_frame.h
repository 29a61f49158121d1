// MainFrame: the installer's wizard window, built from install.xml. Page 0
// proposes the folder and starts the installation; page 1 shows the install
// job's progress while a worker thread runs it; page 2 offers Start Now.
//
// The worker never touches a control. Its reports cross to this window's
// thread as posted messages, applied there in the job's order; a position
// is handed over only when it changed, so a download posts at most 81 of
// them however large the package. A close request while the worker runs
// hides the window, asks the job to give up its download, and ends the
// window once the worker has ended: the message loop keeps running
// meanwhile, and the job is never abandoned half-way.
#pragma once

#include <windows.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/log_line.h"
#include "language/texts.h"
#include "system/worker_thread.h"
#include "toolkit/win32/window_impl_base.h"

inline constexpr UINT_PTR backgroundTimerId = 2019;
inline constexpr UINT kBackgroundPeriodMs = 3000;

// The wizard window's class: a second installer finds the first one's by it.
inline constexpr char kWindowClassName[] = "KorvaneInstallGui";
// The program's "ZIPRES" skin archive (the next one holds its pictures at
// twice their size).
inline constexpr int kSkinResource = 151;

class MainFrame : public WindowImplBase {
 public:
  // Proposes `folder`, or when it is empty proposedInstallFolder(). `log`,
  // when set, is the run's log: the folder check and the install job tell
  // it what they found.
  explicit MainFrame(const std::string& folder = {}, LogLine log = {});
  ~MainFrame() override;

  // Steps of the wizard, callable as the clicks call them.
  void onClick(CControlUI& control);
  void onTimer(UINT_PTR id);
  void onExitAnswer(bool yes);
  void onEulaClosed(bool answer);
  void onPrivacyPolicyClosed(bool answer);
  // After a successful folder check, with the folder as typed (ANSI).
  void startInstallation(const std::string& folder);

  // On the worker thread: the install job's two callbacks.
  void onInstallProgress(int32_t position, const std::string& text);
  void onInstallStage(int32_t stage);

  const std::string& installFolder() const { return installFolder_; }
  bool moreShown() const { return moreShown_; }
  int32_t backgroundIndex() const { return backgroundIndex_; }
  bool workerRunning() const { return workerRunning_; }
  // Report messages posted to the window so far, from any thread.
  int postedReportsForTesting() const { return postedReports_.load(); }

 protected:
  const char* windowClassName() const override { return kWindowClassName; }
  LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void onFinalMessage(HWND window) override;
  void initWindow() override;
  std::string skinFile() const override { return "install.xml"; }
  void layoutFailed(const LoadResult& result) override;
  bool responseDefaultKeyEvent(WPARAM key) override;
  ResourceType resourceType() const override { return ResourceType::kZipResource; }
  int resourceId() const override { return kSkinResource; }

 private:
  friend bool openMainWindow(HINSTANCE instance, const std::string& folder, LogLine log);

  // Every click the window acts on, one handler each; any other does
  // nothing. The table is checked against the layout when the window is
  // built.
  struct ClickHandler {
    const char* control;
    void (MainFrame::*handle)();
    bool inLayout;  // false: a control the layouts do not have
  };
  using ClickTable = std::array<ClickHandler, 10>;
  static const ClickTable& clicks();

  // What each click does.
  void closeClicked();
  void openLicence();
  void openPrivacyPolicy();
  void minimise();
  void showMorePanel() { showMore(true); }
  void hideMorePanel() { showMore(false); }
  void installClicked();
  // Tells the log of every control the window uses that its layout lacks.
  void checkLayout();

  void installThread(std::string folder);
  void postReport(WPARAM kind, LPARAM value);
  void applyReport(WPARAM kind, LPARAM value);
  void applyStage(int32_t stage);
  void showProgress(int32_t value);
  void finish();
  void restoreTitleButtons();
  void workerEnded();

  // Names and roles for screen readers beyond what the layout says.
  void describeForScreenReaders();
  // The keyboard focus and Enter's default go to `name`.
  void focusMainAction(const char* name);
  void showMore(bool show);
  void resizeBy(int heightChange);
  void setHeight(int height);
  void chooseFolder();
  bool checkFolder(std::string& folder);
  void startNow();

  void setVisible(const char* name, bool visible);
  void setEnabled(const char* name, bool enabled);
  void setText(const char* name, const std::string& text);
  // The banner of backgroundIndex_, its picture and its words.
  void showBanner();
  // The code's text in the skin's language.
  std::string_view said(const CodeText& text);

  // Set at the start, then by the folder dialog; the worker sets it to the
  // product folder before its first report.
  std::string installFolder_;
  bool moreShown_ = false;
  WorkerThread worker_;
  int32_t backgroundIndex_ = 0;

  // Where the reports go: fixed once the window is made, so the worker
  // never reads hwnd(), which this thread clears when the window goes.
  HWND reportTarget_ = nullptr;
  int32_t lastPosition_ = -1;  // the worker's alone
  std::atomic<int> postedReports_{0};
  bool workerRunning_ = false;
  // Set when the window closes during the installation: the job gives up
  // its download (runInstall). The window's alone, read by the worker.
  std::atomic<bool> cancel_{false};
  LogLine log_;
  // The window is to close as soon as the worker has ended; a failure
  // then opens no guide page, since the user is leaving.
  bool closing_ = false;
  // The run failed: the close button is back and closes without asking.
  bool failed_ = false;
  bool ownsItself_ = false;
};

// What the entry point does before its message loop: a MainFrame on the
// heap, its native window ("KorvaneSetup", sized by its layout), the icon
// 140 as its large icon, centred on the nearest monitor's work area, shown.
// False when the window cannot be made; nothing is left behind then.
// `folder`, when not empty, is proposed instead of the usual folder; `log`,
// when set, is the run's log.
bool openMainWindow(HINSTANCE instance, const std::string& folder = {}, LogLine log = {});
