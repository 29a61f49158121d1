#include "toolkit/input/focus.h"

#include <algorithm>

#include "toolkit/controls/container.h"

namespace {

void collectShown(CControlUI* control, std::vector<CControlUI*>& out) {
  if (!control->isVisible()) return;
  out.push_back(control);
  if (CContainerUI* container = control->asContainer()) {
    for (size_t i = 0; i < container->count(); ++i) collectShown(container->childAt(i), out);
  }
}

}  // namespace

bool isShown(const CControlUI& control) {
  for (const CControlUI* c = &control; c != nullptr; c = c->parent()) {
    if (!c->isVisible()) return false;
  }
  return true;
}

ViewArea viewArea(const CControlUI& control, Size client) {
  ViewArea area;
  area.inView = control.pos().intersect({0, 0, client.width, client.height});
  const CContainerUI* column = nullptr;
  for (CContainerUI* parent = control.parent(); parent != nullptr; parent = parent->parent()) {
    area.inView = area.inView.intersect(parent->pos());
    if (column == nullptr && parent->scrollRange() > 0) column = parent;
  }
  if (area.inView.empty()) area.inView = {};
  area.present = !area.inView.empty() || (column != nullptr && viewArea(*column, client).present);
  return area;
}

std::vector<CControlUI*> shownControls(CControlUI* root) {
  std::vector<CControlUI*> out;
  if (root != nullptr) collectShown(root, out);
  return out;
}

void sortInReadingOrder(std::vector<CControlUI*>& controls) {
  // Where each control lies with its columns scrolled to the top: what a
  // column moved out of view keeps its place in the text.
  struct Placed {
    Rect at;
    CControlUI* control;
  };
  std::vector<Placed> placed;
  placed.reserve(controls.size());
  for (CControlUI* control : controls) {
    int scrolled = 0;
    for (const CContainerUI* c = control->parent(); c != nullptr; c = c->parent()) scrolled += c->scrollPos();
    placed.push_back({control->pos().offset(0, scrolled), control});
  }
  std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) { return a.at.top < b.at.top; });
  for (auto line = placed.begin(); line != placed.end();) {
    int bottom = line->at.bottom;
    auto end = line + 1;
    for (; end != placed.end() && end->at.top < bottom; ++end) bottom = std::max(bottom, end->at.bottom);
    std::stable_sort(line, end, [](const Placed& a, const Placed& b) { return a.at.left < b.at.left; });
    line = end;
  }
  for (size_t i = 0; i < placed.size(); ++i) controls[i] = placed[i].control;
}

bool canTakeFocus(const CControlUI& control, Size client) {
  return control.takesFocus() && control.isEnabled() && isShown(control) &&
         !viewArea(control, client).inView.empty();
}

std::vector<CControlUI*> focusOrder(CControlUI* root, Size client) {
  std::vector<CControlUI*> order;
  for (CControlUI* control : shownControls(root)) {
    if (canTakeFocus(*control, client)) order.push_back(control);
  }
  sortInReadingOrder(order);
  return order;
}

CControlUI* nextInFocusOrder(const std::vector<CControlUI*>& order, const CControlUI* current,
                             bool backwards) {
  if (order.empty()) return nullptr;
  const auto found = std::find(order.begin(), order.end(), current);
  if (found == order.end()) return backwards ? order.back() : order.front();
  const size_t at = static_cast<size_t>(found - order.begin());
  if (backwards) return order[at == 0 ? order.size() - 1 : at - 1];
  return order[(at + 1) % order.size()];
}
