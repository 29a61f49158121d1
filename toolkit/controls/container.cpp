/*
 * Containers arrange, paint, hit-test and scroll their children. Layout runs down the tree through
 * setPos: it sorts visible children into flow and floating ones, asks the virtual contentHeight
 * whether a scroll bar is needed and the virtual placeChildren for rectangles, then calls setPos
 * on each child. Changes such as add or setScrollPos only store state and request a layout, so
 * children move at the next setPos. That pass also computes scrollRange_, which bounds
 * setScrollPos and decides whether the wheel is handled.
 */
#include "toolkit/controls/container.h"

#include <algorithm>
#include <cstdlib>

#include "toolkit/controls/scroll_bar.h"
#include "toolkit/window.h"

namespace {

constexpr int kWheelNotch = 120;

}  // namespace

// Constructor and destructor are defined here because the header only forward-declares
// CScrollBarUI, and the unique_ptr member needs the complete type to destroy it.
CContainerUI::CContainerUI() = default;
CContainerUI::~CContainerUI() = default;

bool CContainerUI::setAttribute(std::string_view name, std::string_view value) {
  if (name == "inset") {
    setInset(parseRect(value));
  } else if (name == "vscrollbar") {
    enableVerticalScrollBar(parseBool(value));
  } else {
    return CControlUI::setAttribute(name, value);
  }
  return true;
}

CControlUI* CContainerUI::add(std::unique_ptr<CControlUI> child) {
  child->parent_ = this;
  // A child that already has a window keeps it. Only the child itself is attached here, not
  // controls it already holds.
  if (child->window_ == nullptr) child->window_ = window();
  children_.push_back(std::move(child));
  needLayout();
  return children_.back().get();
}

void CContainerUI::setInset(const Rect& inset) {
  inset_ = layoutRect(inset);
  needLayout();
}

void CContainerUI::enableVerticalScrollBar(bool enable) {
  // Also keeps an existing bar, with its attributes, when it is enabled a second time.
  if (enable == (scrollBar_ != nullptr)) return;
  if (enable) {
    scrollBar_ = std::make_unique<CScrollBarUI>(this);
    scrollBar_->parent_ = this;
    // Attached before the defaults are applied, so that attribute setters can reach the window.
    // Without a window the bar gets no defaults.
    scrollBar_->attach(window());
    if (window() != nullptr) {
      if (const std::string* list = window()->defaultAttributes("VScrollBar")) {
        scrollBar_->applyAttributeList(*list);
      }
    }
  } else {
    scrollBar_.reset();
    // With no bar the content returns to the top, and a zero range stops handleEvent from using
    // the wheel.
    scrollPos_ = 0;
    scrollRange_ = 0;
  }
  needLayout();
}

void CContainerUI::setScrollPos(int pos) {
  // The range comes from the last layout, so before the first one any position becomes 0.
  pos = std::clamp(pos, 0, scrollRange_);
  if (pos == scrollPos_) return;
  scrollPos_ = pos;
  needLayout();
}

placement::Item CContainerUI::itemOf(const CControlUI& child) {
  return {child.fixedWidth(), child.fixedHeight(), child.padding()};
}

std::vector<placement::Item> CContainerUI::itemsOf(const std::vector<CControlUI*>& flow) {
  std::vector<placement::Item> items;
  items.reserve(flow.size());
  for (const CControlUI* child : flow) items.push_back(itemOf(*child));
  return items;
}

// Each child gets its own page within the same area, so visible children overlap. Overrides must
// return one rectangle per flow entry in the same order, since setPos pairs them by index.
std::vector<Rect> CContainerUI::placeChildren(const Rect& area,
                                              const std::vector<CControlUI*>& flow) {
  std::vector<Rect> rects;
  rects.reserve(flow.size());
  for (const CControlUI* child : flow) rects.push_back(placement::page(area, itemOf(*child)));
  return rects;
}

int64_t CContainerUI::contentHeight(const Rect& area, const std::vector<CControlUI*>& /*flow*/) const {
  // Content exactly as tall as the area never exceeds it, so a bar stays hidden unless a subclass
  // overrides this.
  return area.height();
}

void CContainerUI::setPos(const Rect& rect) {
  CControlUI::setPos(rect);
  Rect area = rect.deflate(inset_);
  std::vector<CControlUI*> flow;
  std::vector<CControlUI*> floating;
  // Hidden children join neither list and keep the rectangle they had.
  for (const auto& child : children_) {
    if (child->isVisible()) (child->isFloat() ? floating : flow).push_back(child.get());
  }

  scrollRange_ = 0;
  if (scrollBar_ != nullptr) {
    // Measured before the bar takes its width from the area.
    const int64_t content = contentHeight(area, flow);
    const bool shown = content > area.height() && area.height() > 0;
    scrollBar_->setVisible(shown);
    if (shown) {
      // The bar never takes more than there is: a 16-wide bar in a 10-wide area gets 10 and leaves
      // the children 0.
      const int width = std::clamp(scrollBar_->fixedWidth(), 0, std::max(area.width(), 0));
      const Rect bar{area.right - width, area.top, area.right, area.bottom};
      area.right -= width;
      // Content 500 tall in an area of 200 gives a range of 300.
      scrollRange_ = clampCoordinate(content - area.height());
      // Clamped before setScrollInfo so that the bar receives a position within the new range, for
      // example after the content shrank.
      scrollPos_ = std::clamp(scrollPos_, 0, scrollRange_);
      scrollBar_->setPos(bar);
      scrollBar_->setScrollInfo(scrollRange_, area.height(), scrollPos_);
    }
  }
  // Covers the paths without a shown bar, where the range is 0 and the position falls back to 0.
  scrollPos_ = std::clamp(scrollPos_, 0, scrollRange_);

  const std::vector<Rect> rects = placeChildren(area, flow);
  // Scrolling is only this shift: at position 30 each flow child sits 30 higher than placed.
  for (size_t i = 0; i < flow.size(); ++i) flow[i]->setPos(rects[i].offset(0, -scrollPos_));
  for (CControlUI* child : floating) {
    // Floating children are placed from the full rectangle, ignoring the inset and the bar, and do
    // not scroll.
    child->setPos(placement::floating(rect, child->floatOffset(), child->fixedWidth(),
                                      child->fixedHeight()));
  }
}

void CContainerUI::paintChildren(PaintContext& context) {
  // Later children paint over earlier ones and the bar over them all; findControlAt searches in
  // the opposite order so that the topmost control wins.
  for (const auto& child : children_) child->paint(context);
  if (scrollBar_ != nullptr) scrollBar_->paint(context);
}

CControlUI* CContainerUI::findControlAt(Point point) {
  // The container's own mouse flag is not tested here, so children of a mouse-transparent
  // container can still be hit. Only the final fallback to the base class respects it.
  if (!isVisible() || !pos().contains(point)) return nullptr;
  if (scrollBar_ != nullptr) {
    if (CControlUI* hit = scrollBar_->findControlAt(point)) return hit;
  }
  for (auto child = children_.rbegin(); child != children_.rend(); ++child) {
    if (CControlUI* hit = (*child)->findControlAt(point)) return hit;
  }
  return CControlUI::findControlAt(point);
}

bool CContainerUI::handleEvent(const ControlEvent& event) {
  if (event.type == ControlEvent::kWheel && scrollRange_ > 0) {
    // Multiplying before dividing keeps partial notches: a delta of 40 moves one line step, 120
    // moves three. A positive delta lowers the position, towards the top.
    const int64_t step = static_cast<int64_t>(event.wheelDelta) * 3 * CScrollBarUI::kLineStep / kWheelNotch;
    setScrollPos(clampCoordinate(scrollPos_ - step));
    return true;
  }
  return CControlUI::handleEvent(event);
}

// VerticalLayout

bool CVerticalLayoutUI::setAttribute(std::string_view name, std::string_view value) {
  if (name != "sepheight") return CContainerUI::setAttribute(name, value);
  sepHeight_ = layoutNumber(parseInteger(value));
  return true;
}

std::vector<Rect> CVerticalLayoutUI::placeChildren(const Rect& area,
                                                   const std::vector<CControlUI*>& flow) {
  return placement::stack(placement::Axis::kVertical, area, itemsOf(flow));
}

int64_t CVerticalLayoutUI::contentHeight(const Rect& /*area*/, const std::vector<CControlUI*>& flow) const {
  return placement::stackLength(placement::Axis::kVertical, itemsOf(flow));
}

// With a bottom edge at 100, a height of 4 covers y from 96 to 99. With a top edge at 10, -4
// covers y from 10 to 13.
bool CVerticalLayoutUI::inSepStrip(Point point) const {
  if (sepHeight_ == 0 || !pos().contains(point)) return false;
  if (sepHeight_ > 0) return point.y >= pos().bottom - sepHeight_;
  return point.y < pos().top - sepHeight_;
}

CControlUI* CVerticalLayoutUI::findControlAt(Point point) {
  // The strip lies over the children: it must win where they overlap it.
  if (isVisible() && isMouseEnabled() && inSepStrip(point)) return this;
  return CContainerUI::findControlAt(point);
}

bool CVerticalLayoutUI::handleEvent(const ControlEvent& event) {
  switch (event.type) {
    case ControlEvent::kButtonDown:
      if (!inSepStrip(event.point)) break;
      dragging_ = true;
      dragStartY_ = event.point.y;
      // Taken from the placed height, because the fixed height may be 0 (flexible).
      dragStartHeight_ = pos().height();
      return true;
    case ControlEvent::kMouseMove:
      if (!dragging_) break;
      {
        // Measured from the press rather than the previous move, so rounding or clamping on one
        // move does not carry into the next.
        const int64_t moved = static_cast<int64_t>(event.point.y) - dragStartY_;
        // Moving down 20 from a height of 100 gives 120 with a bottom strip, but 80 with a top
        // strip.
        const int64_t height = sepHeight_ > 0 ? dragStartHeight_ + moved : dragStartHeight_ - moved;
        // Never so small that the strip could not be grabbed again.
        setFixedHeight(layoutNumber(std::max<int64_t>(height, std::abs(sepHeight_))));
      }
      return true;
    case ControlEvent::kButtonUp:
    // Losing the capture ends the drag as a release does, keeping the height reached so far.
    case ControlEvent::kCaptureLost:
      if (!dragging_) break;
      dragging_ = false;
      return true;
    default:
      break;
  }
  return CContainerUI::handleEvent(event);
}

Cursor CVerticalLayoutUI::cursorAt(Point point) const {
  return inSepStrip(point) ? Cursor::kSizeNS : CContainerUI::cursorAt(point);
}

// HorizontalLayout

std::vector<Rect> CHorizontalLayoutUI::placeChildren(const Rect& area,
                                                     const std::vector<CControlUI*>& flow) {
  return placement::stack(placement::Axis::kHorizontal, area, itemsOf(flow));
}

// TabLayout

void CTabLayoutUI::finishBuild() {
  selected_ = -1;
  for (size_t i = 0; i < children_.size(); ++i) {
    if (!children_[i]->isVisible()) continue;
    if (selected_ < 0) {
      selected_ = static_cast<int>(i);
    } else {
      children_[i]->setVisible(false);
    }
  }
}

bool CTabLayoutUI::selectItem(int index) {
  if (index < 0 || static_cast<size_t>(index) >= children_.size()) return false;
  // setVisible ignores unchanged flags, so choosing the page already shown requests no layout.
  for (size_t i = 0; i < children_.size(); ++i) children_[i]->setVisible(static_cast<int>(i) == index);
  selected_ = index;
  return true;
}
