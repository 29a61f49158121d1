// Where the keyboard can go, and what a user can see of a control: the
// rules Tab, the focus cue and the accessibility description share.
//  - Shown: the control and every ancestor visible.
//  - In view: some of it lies inside the client area and inside every
//    ancestor.
//  - Present: in view, or inside a scrolling column (a container with a
//    scroll range) that is present itself. A line that the column moved
//    out of its view is present but not in view: a screen reader reads it,
//    Tab skips it. What lies beyond the client area otherwise (a panel
//    below the window's bottom edge) is not present.
//  - Reading order: line by line from the top, left to right within a line.
//    A line starts with the topmost control left; every control that starts
//    above the lowest bottom edge of the line so far joins it (a tall
//    button beside a bar and its text is on their line). A column's
//    content counts where it lies scrolled to the top; controls on the
//    same spot keep document order.
#pragma once

#include <vector>

#include "toolkit/geometry.h"

class CControlUI;

bool isShown(const CControlUI& control);

struct ViewArea {
  bool present = false;
  Rect inView;  // what can be seen of it; empty when nothing
};
// In layout units, client coordinates.
ViewArea viewArea(const CControlUI& control, Size client);

// Every shown control under `root` (itself included), in document order;
// the scroll bars are not among them.
std::vector<CControlUI*> shownControls(CControlUI* root);
// Sorts `controls` into reading order by their placed rectangles.
void sortInReadingOrder(std::vector<CControlUI*>& controls);

// Whether Tab may stop at `control`: shown, enabled, taking the keyboard
// (CControlUI::takesFocus) and in view.
bool canTakeFocus(const CControlUI& control, Size client);
// Every control Tab visits, in reading order.
std::vector<CControlUI*> focusOrder(CControlUI* root, Size client);
// The control after `current` in `order` (before it when `backwards`),
// wrapping; the first (last) one when `current` is not in it; null when
// `order` is empty.
CControlUI* nextInFocusOrder(const std::vector<CControlUI*>& order, const CControlUI* current,
                             bool backwards);
