#include "toolkit/input/accessibility.h"

#include <algorithm>

#include "toolkit/controls/control.h"
#include "toolkit/input/focus.h"
#include "toolkit/resources/skin.h"
#include "toolkit/window.h"

namespace {

// The names Windows' own controls give their default actions, in the
// skin's language.
std::string_view defaultActionOf(const CControlUI& control, AccessibleRole role) {
  const CodeText* action = nullptr;
  switch (role) {
    case AccessibleRole::kPushButton: action = &texts::kPressAction; break;
    case AccessibleRole::kLink: action = &texts::kJumpAction; break;
    case AccessibleRole::kCheckBox:
      action = control.isAccessibleChecked() ? &texts::kUncheckAction : &texts::kCheckAction;
      break;
    default: return {};
  }
  return control.window() != nullptr ? control.window()->skin().language().text(*action)
                                     : std::string_view(action->english);
}

}  // namespace

std::vector<CControlUI*> accessibleControls(CWindowUI& window) {
  window.layoutIfNeeded();
  std::vector<CControlUI*> told;
  for (CControlUI* control : shownControls(window.root())) {
    if (control->accessibleRole() == AccessibleRole::kNone) continue;
    if (!viewArea(*control, window.clientSize()).present) continue;
    told.push_back(control);
  }
  sortInReadingOrder(told);
  return told;
}

int accessibleChildId(CWindowUI& window, const CControlUI* control) {
  if (control == nullptr) return 0;
  const std::vector<CControlUI*> told = accessibleControls(window);
  const auto found = std::find(told.begin(), told.end(), control);
  return found == told.end() ? 0 : static_cast<int>(found - told.begin()) + 1;
}

AccessibleInfo describeControl(CWindowUI& window, const CControlUI& control) {
  AccessibleInfo info;
  info.role = control.accessibleRole();
  info.name = control.accessibleName();
  info.location = control.pos();
  info.value = control.accessibleValue();
  info.state.focusable = canTakeFocus(control, window.clientSize());
  info.state.focused = window.isWindowFocused() && window.focusedControl() == &control;
  info.state.unavailable = !control.isEnabled();
  info.state.offscreen = viewArea(control, window.clientSize()).inView.empty();
  info.state.checked = info.role == AccessibleRole::kCheckBox && control.isAccessibleChecked();
  if (control.isEnabled()) info.defaultAction = defaultActionOf(control, info.role);
  return info;
}

bool doDefaultAction(CControlUI& control) {
  if (!control.isEnabled() || defaultActionOf(control, control.accessibleRole()).empty()) return false;
  return control.activate();
}

const char* roleName(AccessibleRole role) {
  switch (role) {
    case AccessibleRole::kNone: return "none";
    case AccessibleRole::kPushButton: return "push button";
    case AccessibleRole::kLink: return "link";
    case AccessibleRole::kCheckBox: return "check box";
    case AccessibleRole::kEditableText: return "editable text";
    case AccessibleRole::kStaticText: return "static text";
    case AccessibleRole::kProgressBar: return "progress bar";
    case AccessibleRole::kGraphic: return "graphic";
  }
  return "none";
}
