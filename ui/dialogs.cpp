#include "ui/dialogs.h"

#include "toolkit/controls/control.h"
#include "toolkit/input/focus.h"
#include "toolkit/resources/skin.h"

namespace {

constexpr DWORD kTopTool = WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_WINDOWEDGE;

// Each one's answer that changes nothing has the focus when it opens.
constexpr DialogKind kSmartMessageBox{"SmartMessageBox", "SMART_MESSAGE_BOX", "msgBox.xml", kTopTool,
                                      "btn_cancel", texts::kExitDialogName, true, false};
// Not topmost: the user goes back to the folder field behind it.
constexpr DialogKind kPathMessageBox{"PathMessageBox", "PATH_MESSAGE_BOX", "pathmsgbox.xml",
                                     WS_EX_TOOLWINDOW | WS_EX_WINDOWEDGE, "btn_ok", texts::kPathDialogName, false,
                                     false};
constexpr DialogKind kEulaTxt{"eulaTxt", "EULA_TXT", "eula.xml", kTopTool, "btn_close", texts::kLicenceName,
                              true, true};
constexpr DialogKind kPrivacyPolicyTxt{"privacypolicyTxt", "PRIVACY_POLICY_TXT", "privacypolicy.xml", kTopTool,
                                       "btn_close", texts::kPrivacyName, true, true};

}  // namespace

DialogWindow::DialogWindow(const DialogKind& kind) : kind_(kind) {
  setNotifyHandler(kClickNotification, [this](const Notification& notification) {
    if (notification.sender != nullptr) onClick(*notification.sender);
  });
}

DialogWindow::~DialogWindow() = default;

LRESULT DialogWindow::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  // The default would destroy the native window, which is created only once:
  // the dialog could never be shown again, and the button that opened it
  // would wait for an answer for ever.
  if (message == WM_CLOSE) {
    hide();
    if (kind_.answers) answer(false);
    return 0;
  }
  // Sent before the window shows or hides, so that the box is announced
  // before its focused button.
  if (message == WM_SHOWWINDOW) {
    NotifyWinEvent(wParam ? EVENT_SYSTEM_DIALOGSTART : EVENT_SYSTEM_DIALOGEND, hwnd(), OBJID_WINDOW, CHILDID_SELF);
  }
  return WindowImplBase::handleMessage(message, wParam, lParam);
}

std::string DialogWindow::skinFile() const {
  const TextTable& language = Skin::process().language();
  if (!kind_.document) return kind_.skinFile;
  const std::string_view file = kind_.skinFile;
  const std::string translated = std::string(file.substr(0, file.rfind('.'))) + "-" + language.language + ".xml";
  return Skin::process().archive().contains(translated) ? translated : std::string(file);
}

void DialogWindow::describeForScreenReaders() {
  const TextTable& language = ui().skin().language();
  ui().setAccessibleName(std::string(language.text(kind_.accessibleName)));
  ui().setAccessibleDialog(true);
  // The title band's cross shows only a picture.
  if (CControlUI* cross = findControl("btn_close")) cross->setAccessibleName(std::string(language.text(texts::kCloseName)));
  // The boxes' one picture without a text, which has no name in the
  // layout, is their warning sign.
  for (CControlUI* control : shownControls(ui().root())) {
    if (control->accessibleRole() == AccessibleRole::kGraphic) {
      control->setAccessibleName(std::string(language.text(texts::kWarningName)));
    }
  }
}

bool DialogWindow::responseDefaultKeyEvent(WPARAM key) { return key == VK_ESCAPE; }

void DialogWindow::answer(bool value) {
  // The receiver may store a new callback while it runs.
  const DialogAnswer callback = answerCallback;
  if (callback) callback(value);
}

void DialogWindow::onClick(CControlUI& control) {
  if (!kind_.answers) {
    hide();
    return;
  }
  const std::string& name = control.name();
  if (name == "btn_close") {
    hide();
    answer(false);
  } else if (name == "btn_ok") {
    answer(true);
  } else if (name == "btn_cancel") {
    answer(false);
    hide();
  }
}

SmartMessageBox::SmartMessageBox() : DialogWindow(kSmartMessageBox) {}
PathMessageBox::PathMessageBox() : DialogWindow(kPathMessageBox) {}
eulaTxt::eulaTxt() : DialogWindow(kEulaTxt) {}
privacypolicyTxt::privacypolicyTxt() : DialogWindow(kPrivacyPolicyTxt) {}

namespace {

// Made on first use, destroyed at exit; its native window lives as long.
template <typename Dialog>
Dialog& processWide() {
  static Dialog dialog;
  return dialog;
}

}  // namespace

SmartMessageBox& SmartMessageBox::instance() { return processWide<SmartMessageBox>(); }
PathMessageBox& PathMessageBox::instance() { return processWide<PathMessageBox>(); }
eulaTxt& eulaTxt::instance() { return processWide<eulaTxt>(); }
privacypolicyTxt& privacypolicyTxt::instance() { return processWide<privacypolicyTxt>(); }

bool openDialog(DialogWindow& dialog, DialogAnswer answer) {
  if (dialog.hwnd() == nullptr) {
    const DWORD style = WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU;
    if (dialog.create(nullptr, dialog.kind().name, style, dialog.kind().extendedStyle) == nullptr) return false;
    dialog.describeForScreenReaders();
    dialog.centerWindow();
  }
  dialog.setAnswerCallback(std::move(answer));
  dialog.ui().setMainAction(dialog.findControl(dialog.kind().mainAction));
  dialog.showWindow(true);
  return true;
}
