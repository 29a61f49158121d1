// What a screen reader is told of a window: the controls a user perceives,
// each with a name, a role, its state, where it is, its value and what
// pressing it does. Portable; the window host answers the platform's
// questions from it (toolkit/win32/accessible.h) and raises the platform's
// events when the window reports a change (WindowHost::accessibleEvent).
//
// A control is told of when it is present (toolkit/input/focus.h) and has a
// role: the program's (CControlUI::setAccessibleRole), else its kind's — a
// Button is a push button, a RichEdit editable text, a Progress a progress
// bar, a Label or Text with a text static text and one with only a picture
// a graphic. Containers, spacers and empty labels are layout, not content.
// Its name is the program's (setAccessibleName), else its text.
#pragma once

#include <string>
#include <vector>

#include "toolkit/geometry.h"

class CControlUI;
class CWindowUI;

enum class AccessibleRole {
  kNone,  // not told of
  kPushButton,
  kLink,
  kCheckBox,
  kEditableText,
  kStaticText,
  kProgressBar,
  kGraphic,
};

// What the window reports to its host as it happens.
enum class AccessibleEvent {
  kFocus,        // the keyboard focus moved to the control (null: the window itself)
  kNameChange,   // a text that names it changed
  kValueChange,  // a field's text, a bar's position
  kStateChange,  // enabled or disabled
  kReorder,      // the controls told of changed (a page, a panel); the control is null
};

struct AccessibleState {
  bool focused = false;      // it has the keyboard focus, in a window that has it
  bool focusable = false;    // Tab may stop there
  bool unavailable = false;  // disabled
  bool offscreen = false;    // present, but its column scrolled it out of view
  bool checked = false;

  friend bool operator==(const AccessibleState& a, const AccessibleState& b) {
    return a.focused == b.focused && a.focusable == b.focusable && a.unavailable == b.unavailable &&
           a.offscreen == b.offscreen && a.checked == b.checked;
  }
};

struct AccessibleInfo {
  std::string name;
  AccessibleRole role = AccessibleRole::kNone;
  AccessibleState state;
  Rect location;  // the whole control, in layout units and client coordinates
  std::string value;
  std::string defaultAction;  // what pressing it is called; empty when it has none
};

// The controls told of, in reading order.
std::vector<CControlUI*> accessibleControls(CWindowUI& window);
// `control`'s place in accessibleControls() counted from 1, as the
// platform numbers a window's children; 0 when it is not told of.
int accessibleChildId(CWindowUI& window, const CControlUI* control);
AccessibleInfo describeControl(CWindowUI& window, const CControlUI& control);

// Does what pressing the control does (a click for a button or link, a
// toggle for a check box). False when it has no default action or is
// unavailable.
bool doDefaultAction(CControlUI& control);

// The role's name as tests and logs print it ("push button").
const char* roleName(AccessibleRole role);
