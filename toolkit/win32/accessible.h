// The client area of a skinned window as Windows' screen readers see it:
// an IAccessible (MSAA, which UI Automation clients read as well) answered
// from the portable description (toolkit/input/accessibility.h). Its
// children are simple elements, numbered from 1 in reading order as
// accessibleControls() lists them; a screen reader told of a change
// (WinEvents) asks again.
//
// Its default action does not run inside the call: a click may open a
// dialog with a loop of its own, and the screen reader waiting for its
// answer would hang. It is posted to the window (kAccessibleActionMessage)
// and done when the window's thread next takes its messages.
#pragma once

#include <windows.h>

class CControlUI;
class CWindowUI;

// The private message that carries a default action: lParam names the
// control, which must still be told of when it arrives.
inline constexpr UINT kAccessibleActionMessage = WM_APP + 0x3A1;

class AccessibleClient {
 public:
  AccessibleClient() = default;
  ~AccessibleClient() { disconnect(); }
  AccessibleClient(const AccessibleClient&) = delete;
  AccessibleClient& operator=(const AccessibleClient&) = delete;

  // The answer to WM_GETOBJECT for OBJID_CLIENT: the object for `window`,
  // made on the first question and kept.
  LRESULT answer(HWND window, CWindowUI& ui, WPARAM flags);
  // The window is going: the object (which a screen reader may hold on to)
  // answers nothing from now on, and COM drops its remote clients.
  void disconnect();

 private:
  class Object;
  Object* object_ = nullptr;  // one reference of ours
};

// What a WinEvent names for `control`: its child id, or CHILDID_SELF for the
// window itself and for a control not told of.
LONG accessibleChildOf(CWindowUI& ui, const CControlUI* control);

// kAccessibleActionMessage: the default action of the control that lParam
// names, if it is still told of. True when it was done.
bool runAccessibleAction(CWindowUI& ui, LPARAM control);
