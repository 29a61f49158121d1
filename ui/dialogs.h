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

#include "language/texts.h"
#include "toolkit/win32/window_impl_base.h"

// What a dialog tells the window that opened it; true only for "yes" (or a
// confirming button of a document window).
using DialogAnswer = std::function<void(bool)>;

// What tells the four dialogs apart.
struct DialogKind {
  const char* name;            // its native window's title
  const char* windowClass;     // the class the toolkit registers it under
  const char* skinFile;        // its layout
  DWORD extendedStyle;         // of its native window
  const char* mainAction;      // the control that has the focus when it opens
  const CodeText& accessibleName;  // what a screen reader calls it
  // It answers through its callback: btn_close hides, then answers false;
  // btn_ok answers true and stays; btn_cancel answers false, then hides.
  // Without: any of its buttons hides it, and nobody is told.
  bool answers;
  // A document: shown in the skin's language where the skin carries it
  // there ("eula-zh-CN.xml" for "eula.xml"), else in English.
  bool document;
};

// One of the dialogs: the skin questions from its kind, the keys, the close
// request (as its close button), the "click" routing and the answer.
class DialogWindow : public WindowImplBase {
 public:
  const DialogKind& kind() const { return kind_; }
  // Stores the receiver of the next answer (a box that answers nothing
  // ignores it).
  void setAnswerCallback(DialogAnswer callback) { answerCallback = std::move(callback); }
  // Hides the native window (SW_HIDE), keeping its place and state.
  void hide() { showWindow(false); }
  // Names the dialog and its picture-only controls for screen readers.
  void describeForScreenReaders();

  DialogAnswer answerCallback;

 protected:
  explicit DialogWindow(const DialogKind& kind);
  ~DialogWindow() override;
  const char* windowClassName() const override { return kind_.windowClass; }
  std::string skinFile() const override;
  LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  bool responseDefaultKeyEvent(WPARAM key) override;

 private:
  void onClick(CControlUI& control);
  void answer(bool value);

  const DialogKind& kind_;
};

class SmartMessageBox : public DialogWindow {
 public:
  static SmartMessageBox& instance();
  SmartMessageBox();
};

// Says that the chosen folder cannot be used; any of its buttons hides it.
class PathMessageBox : public DialogWindow {
 public:
  static PathMessageBox& instance();
  PathMessageBox();
};

class eulaTxt : public DialogWindow {
 public:
  static eulaTxt& instance();
  eulaTxt();
};

class privacypolicyTxt : public DialogWindow {
 public:
  static privacypolicyTxt& instance();
  privacypolicyTxt();
};

// Opens `dialog`: creates its native window on the first use (no parent or
// owner, titled with the dialog's name, centred on its monitor's work area),
// stores `answer` in it, focuses its main action and shows it. False when
// the native window cannot be created; nothing is shown then.
bool openDialog(DialogWindow& dialog, DialogAnswer answer = {});
