#include "app/main_frame.h"
#include "app/main_frame_internal.h"

#include "app/install_folder.h"
#include "install/folder_check.h"

#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <new>
#include <iterator>
#include <system_error>
#include <vector>

#include "base/product.h"
#include "base/settings.h"
#include "base/wide_text.h"
#include "base/win_handles.h"
#include "base/formatted.h"
#include "base/setting_list.h"
#include "language/texts.h"
#include "install/install.h"
#include "system/browser.h"
#include "system/dll_search.h"
#include "system/registration.h"
#include "system/utilities.h"
#include "toolkit/controls/container.h"
#include "toolkit/controls/progress.h"
#include "ui/dialogs.h"

namespace {

// In layout units: the window's pixels at 96 DPI.
constexpr int kMoreHeight = 60;
constexpr int kFinishHeight = 339;
// What a screen reader calls the controls that show only a picture, and
// the bar (its text is the label below it).
constexpr struct {
  const char* control;
  const CodeText& name;
} kAccessibleNames[] = {
    {"btn_min", texts::kMinimiseName},
    {"btn_close", texts::kCloseName},
    {"slr_progress", texts::kProgressName},
};

}  // namespace

std::string downloadGuideAddress(std::string_view language) {
  const std::vector<std::string_view> pages = settingItems(settings::guideLanguages);
  const bool hasPage = std::find(pages.begin(), pages.end(), language) != pages.end();
  return std::string(settings::makerSite) + "/korvane-download-guide-" + std::string(hasPage ? language : "en") +
         "-win.html";
}

MainFrame::MainFrame(const std::string& folder, LogLine log)
    : installFolder_(folder.empty() ? proposedInstallFolder() : folder), log_(std::move(log)) {
  setNotifyHandler(kClickNotification, [this](const Notification& notification) {
    if (notification.sender != nullptr) onClick(*notification.sender);
  });
}

MainFrame::~MainFrame() {
  PostQuitMessage(0);
  // Every path that closes the window waits for the worker's end first;
  // this only guards a window destroyed some other way.
  worker_.join();
}

void MainFrame::initWindow() {
  checkLayout();
  setText("edit_dir", installFolder_);
  reportTarget_ = hwnd();
  describeForScreenReaders();
  // The window opens on its main action.
  focusMainAction("btn_install");
}

void MainFrame::describeForScreenReaders() {
  ui().setAccessibleName(std::string(said(texts::kWindowName)));
  ui().setAccessibleDialog(true);
  for (const auto& named : kAccessibleNames) {
    if (CControlUI* control = findControl(named.control)) control->setAccessibleName(std::string(said(named.name)));
  }
  // The licence opens a document: a link, as it looks.
  if (CControlUI* link = findControl("btn_EULA")) link->setAccessibleRole(AccessibleRole::kLink);
  // The panel's two buttons are one switch: unchecked while the panel is
  // hidden (btn_show_more shows), checked while it is shown.
  for (const char* name : {"btn_show_more", "btn_hide_more"}) {
    if (CControlUI* toggle = findControl(name)) {
      toggle->setAccessibleRole(AccessibleRole::kCheckBox);
      toggle->setAccessibleChecked(std::string_view(name) == "btn_hide_more");
    }
  }
  // The field is named by the label before it.
  CControlUI* field = findControl("edit_dir");
  const CControlUI* label = findControl("label_space");
  if (field != nullptr && label != nullptr) field->setAccessibleName(label->text());
}

void MainFrame::focusMainAction(const char* name) { ui().setMainAction(findControl(name)); }

bool MainFrame::responseDefaultKeyEvent(WPARAM key) { return key == VK_ESCAPE; }

LRESULT MainFrame::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_TIMER:
      onTimer(wParam);
      break;
    case kReportMessage:
      applyReport(wParam, lParam);
      return 0;
    case WM_CLOSE:
      if (workerRunning_) {
        // Leave the screen at once and finish closing when the worker has
        // ended; a download in progress is given up.
        closing_ = true;
        showWindow(false);
        cancel_.store(true);
        return 0;
      }
      break;
    default:
      break;
  }
  return WindowImplBase::handleMessage(message, wParam, lParam);
}

void MainFrame::onFinalMessage(HWND window) {
  WindowImplBase::onFinalMessage(window);
  if (ownsItself_) delete this;
}

const MainFrame::ClickTable& MainFrame::clicks() {
  static const ClickTable table{{
      {"btn_close", &MainFrame::closeClicked, true},
      {"btn_EULA", &MainFrame::openLicence, true},
      {"btn_PrivacyPolicy", &MainFrame::openPrivacyPolicy, false},
      {"btn_min", &MainFrame::minimise, true},
      {"btn_hide", &MainFrame::minimise, true},
      {"btn_show_more", &MainFrame::showMorePanel, true},
      {"btn_hide_more", &MainFrame::hideMorePanel, true},
      {"btn_select_dir", &MainFrame::chooseFolder, true},
      {"btn_install", &MainFrame::installClicked, true},
      {"btn_exec", &MainFrame::startNow, true},
  }};
  return table;
}

void MainFrame::onClick(CControlUI& control) {
  for (const ClickHandler& click : clicks()) {
    if (control.name() == click.control) {
      (this->*click.handle)();
      return;
    }
  }
}

void MainFrame::checkLayout() {
  if (!log_) return;
  // What the window finds by name besides its buttons.
  static constexpr const char* kOthers[] = {"wizard_setup_tab", "more_config_info", "edit_dir", "label_space",
                                            "progress_png", "banner_title", "banner_text", "slr_progress", "progress_tip"};
  std::vector<const char*> names(std::begin(kOthers), std::end(kOthers));
  for (const ClickHandler& click : clicks()) {
    if (click.inLayout) names.push_back(click.control);
  }
  for (const char* name : names) {
    if (findControl(name) == nullptr) log_(formatted("layout error: %s has no control named %s", skinFile().c_str(), name));
  }
}

void MainFrame::layoutFailed(const LoadResult& result) {
  if (log_) log_("layout error: " + result.description());
}

void MainFrame::closeClicked() {
  if (failed_) {
    // The job has ended: nothing to confirm.
    close(1);
    return;
  }
  setEnabled("btn_close", false);
  if (!openDialog(SmartMessageBox::instance(), [this](bool yes) { onExitAnswer(yes); })) onExitAnswer(false);
}

void MainFrame::openLicence() {
  setEnabled("btn_EULA", false);
  if (!openDialog(eulaTxt::instance(), [this](bool answer) { onEulaClosed(answer); })) onEulaClosed(false);
}

void MainFrame::openPrivacyPolicy() {
  setEnabled("btn_PrivacyPolicy", false);
  if (!openDialog(privacypolicyTxt::instance(), [this](bool answer) { onPrivacyPolicyClosed(answer); })) {
    onPrivacyPolicyClosed(false);
  }
}

// Sent, so that the window is minimised before the handler returns.
void MainFrame::minimise() { sendMessage(WM_SYSCOMMAND, SC_MINIMIZE); }

void MainFrame::installClicked() {
  std::string folder;
  if (checkFolder(folder)) {
    startInstallation(folder);
  } else {
    openDialog(PathMessageBox::instance());
  }
}

void MainFrame::onTimer(UINT_PTR id) {
  if (id != backgroundTimerId) return;
  if (++backgroundIndex_ >= static_cast<int32_t>(std::size(kBanners))) backgroundIndex_ = 0;
  showBanner();
}

void MainFrame::showBanner() {
  const Banner& banner = kBanners[backgroundIndex_];
  if (CControlUI* picture = findControl("progress_png")) picture->setBkImage(banner.picture);
  setText("banner_title", std::string(said(banner.title)));
  setText("banner_text", std::string(said(banner.text)));
}

void MainFrame::onExitAnswer(bool yes) {
  if (yes) {
    // Waits for a running worker without blocking this thread (WM_CLOSE).
    close(1);
  } else {
    setEnabled("btn_close", true);
  }
}

void MainFrame::onEulaClosed(bool /*answer*/) { setEnabled("btn_EULA", true); }

void MainFrame::onPrivacyPolicyClosed(bool /*answer*/) { setEnabled("btn_PrivacyPolicy", true); }

// -- the configuration page ---------------------------------------------------

void MainFrame::showMore(bool show) {
  moreShown_ = show;
  // The switch keeps the keyboard: the button that takes its place has it.
  const CControlUI* focused = ui().focusedControl();
  const bool switchFocused =
      focused != nullptr && (focused->name() == "btn_show_more" || focused->name() == "btn_hide_more");
  if (show) {
    setVisible("more_config_info", true);
    resizeBy(ui().scale().toDevice(kMoreHeight));
    setVisible("btn_show_more", false);
    setVisible("btn_hide_more", true);
  } else {
    resizeBy(-ui().scale().toDevice(kMoreHeight));
    setVisible("btn_hide_more", false);
    setVisible("btn_show_more", true);
    setVisible("more_config_info", false);
  }
  if (switchFocused) ui().setFocus(findControl(show ? "btn_hide_more" : "btn_show_more"));
}

void MainFrame::resizeBy(int heightChange) {
  RECT rect{};
  GetWindowRect(hwnd(), &rect);
  setHeight(rect.bottom - rect.top + heightChange);
}

void MainFrame::setHeight(int height) {
  // A minimised window keeps the size it comes back with in its placement;
  // moving it would change only its icon's.
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  if (IsIconic(hwnd()) && GetWindowPlacement(hwnd(), &placement)) {
    placement.rcNormalPosition.bottom = placement.rcNormalPosition.top + height;
    SetWindowPlacement(hwnd(), &placement);
    return;
  }
  RECT rect{};
  GetWindowRect(hwnd(), &rect);
  MoveWindow(hwnd(), rect.left, rect.top, rect.right - rect.left, height, TRUE);
}

void MainFrame::chooseFolder() {
  wchar_t path[MAX_PATH] = {};
  const std::wstring title = toWide(CP_UTF8, said(texts::kFolderDialog), Unconvertible::kReplace);
  BROWSEINFOW browse{};
  browse.hwndOwner = nullptr;
  browse.pidlRoot = nullptr;
  browse.lpszTitle = title.c_str();
  browse.ulFlags = BIF_RETURNONLYFSDIRS | BIF_STATUSTEXT;
  const ScopedPidl chosen(SHBrowseForFolderW(&browse));
  if (!chosen) return;
  if (!SHGetPathFromIDListW(chosen.get(), path)) return;
  installFolder_ = fromWide(CP_UTF8, path);
  setText("edit_dir", installFolder_);
}

bool MainFrame::checkFolder(std::string& folder) {
  const CControlUI* field = findControl("edit_dir");
  if (field == nullptr) return false;
  folder = field->text();
  const Result usable = checkInstallFolder(folder, log_);
  if (!usable.ok() && log_) {
    log_(formatted("the folder cannot be used: %s (Win32 error %lld)", usable.text.c_str(),
                   static_cast<long long>(usable.cause)));
  }
  return usable.ok();
}

void MainFrame::startInstallation(const std::string& folder) {
  if (moreShown_) showMore(false);
  showBanner();
  setTimer(backgroundTimerId, kBackgroundPeriodMs);
  setVisible("btn_close", false);
  setVisible("btn_min", false);
  setText("progress_tip", std::string(said(texts::kStartDownload)));
  workerRunning_ = true;
  if (!worker_.start([this, folder] { installThread(folder); })) {
    // No worker, no job: the same ending as a failed installation.
    workerRunning_ = false;
    applyStage(InstallStage::DownloadFailed);
  }
  if (auto* pages = ui().findControlAs<CTabLayoutUI>("wizard_setup_tab")) pages->selectItem(1);
  // The installing page's only control, unless the start failed already.
  if (!failed_) focusMainAction("btn_hide");
}

// -- the worker and its reports ----------------------------------------------

void MainFrame::installThread(std::string folder) {
  // The job's DLLs (transfers, TLS, the proxy lookup, signatures), which the
  // window's start left out, from System32 before anything calls them.
  bindDeferredDlls();
  // The folder goes one way: the chosen one in, the product folder made
  // from it here, once.
  chosenFolder = folder;
  installFolder_ = productFolderOf(folder);
  Install& job = Install::instance();
  job.onProgress = [this](int32_t position, const std::string& text) { onInstallProgress(position, text); };
  job.onStage = [this](int32_t stage) { onInstallStage(stage); };
  // The window learns the outcome from the last stage.
  job.run(installFolder_, cancel_, log_);
  postReport(kWorkerEnded, 0);
}

void MainFrame::onInstallProgress(int32_t position, const std::string& /*text*/) {
  // libcurl asks many times a second; the bar only moves in whole steps.
  if (position == lastPosition_) return;
  lastPosition_ = position;
  postReport(kPositionReport, position);
}

void MainFrame::onInstallStage(int32_t stage) { postReport(kStageReport, stage); }

void MainFrame::postReport(WPARAM kind, LPARAM value) {
  // Fails once the window is gone: the report is dropped.
  if (PostMessageA(reportTarget_, kReportMessage, kind, value)) ++postedReports_;
}

void MainFrame::applyReport(WPARAM kind, LPARAM value) {
  switch (kind) {
    case kPositionReport:
      showProgress(static_cast<int32_t>(value));
      break;
    case kStageReport:
      applyStage(static_cast<int32_t>(value));
      break;
    case kWorkerEnded:
      workerEnded();
      break;
    default:
      break;
  }
}

void MainFrame::showProgress(int32_t value) {
  if (auto* bar = ui().findControlAs<CProgressUI>("slr_progress")) bar->setValue(value);
  setText("progress_tip", fillText(said(texts::kPercent), {{"percent", std::to_string(value)}}));
}

void MainFrame::applyStage(int32_t stage) {
  if (const int32_t position = stagePosition(stage); position >= 0) showProgress(position);
  switch (stage) {
    case InstallStage::Done: finish(); break;
    case InstallStage::DownloadFailed:
    case InstallStage::ExtractFailed:
      setText("progress_tip",
              std::string(said(stage == InstallStage::DownloadFailed ? texts::kDownloadFailed : texts::kUnzipFailed)));
      // The user can leave again, with the mouse or with Enter: leaving is
      // what is left to do.
      failed_ = true;
      setVisible("btn_close", true);
      focusMainAction("btn_close");
      // The user who closed the window cancelled; no page for that.
      if (!closing_) openUrlInDefaultBrowser(downloadGuideAddress(ui().skin().language().language));
      break;
    default:
      break;
  }
}

void MainFrame::finish() {
  killTimer(backgroundTimerId);
  setHeight(ui().scale().toDevice(kFinishHeight));
  if (auto* pages = ui().findControlAs<CTabLayoutUI>("wizard_setup_tab")) pages->selectItem(2);
  restoreTitleButtons();
  focusMainAction("btn_exec");
}

void MainFrame::restoreTitleButtons() {
  setVisible("btn_close", true);
  setVisible("btn_min", true);
  // Brings a minimised installer back for the finish.
  sendMessage(WM_SYSCOMMAND, SC_RESTORE);
}

void MainFrame::workerEnded() {
  worker_.join();  // it has returned already
  workerRunning_ = false;
  if (closing_) close(1);
}

void MainFrame::startNow() {
  setEnabled("btn_exec", false);
  launchProgram(productProgramOf(installFolder_), installFolder_);
  // The job may still be sending its end report: WM_CLOSE waits for it.
  closing_ = true;
  close(1);
}

// -- controls by name ---------------------------------------------------------

std::string_view MainFrame::said(const CodeText& text) { return ui().skin().language().text(text); }

void MainFrame::setVisible(const char* name, bool visible) {
  if (CControlUI* control = findControl(name)) control->setVisible(visible);
}

void MainFrame::setEnabled(const char* name, bool enabled) {
  if (CControlUI* control = findControl(name)) control->setEnabled(enabled);
}

void MainFrame::setText(const char* name, const std::string& text) {
  if (CControlUI* control = findControl(name)) control->setText(text);
}

// -- start-up -----------------------------------------------------------------

bool openMainWindow(HINSTANCE instance, const std::string& folder, LogLine log) {
  auto* frame = new (std::nothrow) MainFrame(folder, std::move(log));
  if (frame == nullptr) return false;
  const DWORD style = WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU;
  if (frame->create(nullptr, "KorvaneSetup", style, 0, 0, 0, 0, 0) == nullptr) {
    // The object frees itself only once it has a window.
    delete frame;
    return false;
  }
  frame->ownsItself_ = true;
  // The module's resources stay loaded for the process: nothing to free.
  if (const HICON icon = LoadIconA(instance, MAKEINTRESOURCEA(140))) {
    frame->sendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
  }
  frame->centerWindow();
  frame->showWindow(true);
  return true;
}
