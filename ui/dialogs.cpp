#include "ui/dialogs.h"

#include "toolkit/controls/control.h"
#include "toolkit/input/focus.h"

DialogWindow::DialogWindow() {
  setNotifyHandler(kClickNotification, [this](const Notification& notification) {
    if (notification.sender != nullptr) onClick(*notification.sender);
  });
}

LRESULT DialogWindow::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  // The default would destroy the native window, which is created only once:
  // the dialog could never be shown again, and the button that opened it
  // would wait for an answer for ever.
  if (message == WM_CLOSE) {
    onCloseRequest();
    return 0;
  }
  // Sent before the window shows or hides, so that the box is announced
  // before its focused button.
  if (message == WM_SHOWWINDOW) {
    NotifyWinEvent(wParam ? EVENT_SYSTEM_DIALOGSTART : EVENT_SYSTEM_DIALOGEND, hwnd(), OBJID_WINDOW, CHILDID_SELF);
  }
  return WindowImplBase::handleMessage(message, wParam, lParam);
}

void DialogWindow::describeForScreenReaders() {
  ui().setAccessibleName(accessibleName());
  ui().setAccessibleDialog(true);
  // The title band's cross shows only a picture.
  if (CControlUI* cross = findControl("btn_close")) cross->setAccessibleName("Close");
  // The boxes' one picture without a text, which has no name in the
  // layout, is their warning sign.
  for (CControlUI* control : shownControls(ui().root())) {
    if (control->accessibleRole() == AccessibleRole::kGraphic) control->setAccessibleName("Warning");
  }
}

bool DialogWindow::responseDefaultKeyEvent(WPARAM key) { return key == VK_ESCAPE; }

AnsweringDialog::~AnsweringDialog() = default;

void AnsweringDialog::answer(bool value) {
  // The receiver may store a new callback while it runs.
  const DialogAnswer callback = answerCallback;
  if (callback) callback(value);
}

void AnsweringDialog::onClick(CControlUI& control) {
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

void AnsweringDialog::onCloseRequest() {
  hide();
  answer(false);
}

void PathMessageBox::onClick(CControlUI& /*control*/) { hide(); }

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
    if (dialog.create(nullptr, dialog.dialogName(), style, dialog.extendedStyle()) == nullptr) return false;
    dialog.describeForScreenReaders();
    dialog.centerWindow();
  }
  dialog.setAnswerCallback(std::move(answer));
  dialog.ui().setMainAction(dialog.findControl(dialog.mainAction()));
  dialog.showWindow(true);
  return true;
}
