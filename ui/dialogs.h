// The installer's dialogs: the quit confirmation (SmartMessageBox), the
// unusable-folder message (PathMessageBox) and the two document windows
// (eulaTxt, privacypolicyTxt). Each is one process-wide object, made on first
// use; its native window is created on the first opening and only shown
// again after that, so it reopens where the user left it (moved, scrolled).
// None is modal, and none frees itself when its native window goes.
//
// Every box treats Escape as handled and does nothing with it, leaves Enter
// alone (a focused button takes it), and takes a close request from the
// system (Alt+F4, the taskbar) as a click on its own close button: the
// window hides and answers false, so it can always be opened again.
//
// Each opening puts the keyboard focus on the dialog's answer that changes
// nothing (cancel, ok, the document's cross). Screen readers hear the box
// come and go (EVENT_SYSTEM_DIALOGSTART, EVENT_SYSTEM_DIALOGEND) and read it
// as a dialog of the name it gives them.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "toolkit/win32/window_impl_base.h"

// What a dialog tells the window that opened it; true only for "yes" (or a
// confirming button of a document window).
using DialogAnswer = std::function<void(bool)>;

// The common part of the four dialogs: the skin questions, the keys, the
// close request, and the "click" routing.
class DialogWindow : public WindowImplBase {
 public:
  // The dialog's own name: its native window's title.
  virtual const char* dialogName() const = 0;
  // Extended style of its native window.
  virtual DWORD extendedStyle() const = 0;
  // Stores the receiver of the next answer (boxes without one ignore it).
  virtual void setAnswerCallback(DialogAnswer callback) = 0;
  // The control that has the focus when the dialog opens.
  virtual const char* mainAction() const = 0;
  // What a screen reader calls the dialog.
  virtual const char* accessibleName() const = 0;

  // Hides the native window (SW_HIDE), keeping its place and state.
  void hide() { showWindow(false); }
  // Names the dialog and its picture-only controls for screen readers.
  void describeForScreenReaders();

 protected:
  DialogWindow();
  LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  std::string skinFolder() const override { return {}; }
  bool responseDefaultKeyEvent(WPARAM key) override;
  ResourceType resourceType() const override { return ResourceType::kRegisteredSkin; }

  virtual void onClick(CControlUI& control) = 0;
  // A close request from the system: what the close button does.
  virtual void onCloseRequest() = 0;
};

// Answers through answerCallback: btn_close hides, then answers false;
// btn_ok answers true and stays; btn_cancel answers false, then hides.
class AnsweringDialog : public DialogWindow {
 public:
  void setAnswerCallback(DialogAnswer callback) override { answerCallback = std::move(callback); }
  ~AnsweringDialog() override;

  DialogAnswer answerCallback;

 protected:
  void onClick(CControlUI& control) override;
  void onCloseRequest() override;

 private:
  void answer(bool value);
};

class SmartMessageBox : public AnsweringDialog {
 public:
  static SmartMessageBox& instance();
  const char* dialogName() const override { return "SmartMessageBox"; }
  const char* mainAction() const override { return "btn_cancel"; }
  const char* accessibleName() const override { return "Exit Setup"; }
  DWORD extendedStyle() const override { return WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_WINDOWEDGE; }

 protected:
  const char* windowClassName() const override { return "SMART_MESSAGE_BOX"; }
  std::string skinFile() const override { return "msgBox.xml"; }
};

// Says that the chosen folder cannot be used; any of its buttons hides it.
class PathMessageBox : public DialogWindow {
 public:
  static PathMessageBox& instance();
  const char* dialogName() const override { return "PathMessageBox"; }
  const char* mainAction() const override { return "btn_ok"; }
  const char* accessibleName() const override { return "Installation Path"; }
  DWORD extendedStyle() const override { return WS_EX_TOOLWINDOW | WS_EX_WINDOWEDGE; }
  void setAnswerCallback(DialogAnswer /*callback*/) override {}

 protected:
  const char* windowClassName() const override { return "PATH_MESSAGE_BOX"; }
  std::string skinFile() const override { return "pathmsgbox.xml"; }
  void onClick(CControlUI& control) override;
  void onCloseRequest() override { hide(); }
};

class eulaTxt : public AnsweringDialog {
 public:
  static eulaTxt& instance();
  const char* dialogName() const override { return "eulaTxt"; }
  const char* mainAction() const override { return "btn_close"; }
  const char* accessibleName() const override { return "License Agreement"; }
  DWORD extendedStyle() const override { return WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_WINDOWEDGE; }

 protected:
  const char* windowClassName() const override { return "EULA_TXT"; }
  std::string skinFile() const override { return "eula.xml"; }
};

class privacypolicyTxt : public AnsweringDialog {
 public:
  static privacypolicyTxt& instance();
  const char* dialogName() const override { return "privacypolicyTxt"; }
  const char* mainAction() const override { return "btn_close"; }
  const char* accessibleName() const override { return "Privacy Policy"; }
  DWORD extendedStyle() const override { return WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_WINDOWEDGE; }

 protected:
  const char* windowClassName() const override { return "PRIVACY_POLICY_TXT"; }
  std::string skinFile() const override { return "privacypolicy.xml"; }
};

// Opens `dialog`: creates its native window on the first use (no parent or
// owner, titled with the dialog's name, centred on its monitor's work area),
// stores `answer` in it, focuses its main action and shows it. False when
// the native window cannot be created; nothing is shown then.
bool openDialog(DialogWindow& dialog, DialogAnswer answer = {});
