/*
 * Turns a scroll position into a thumb rectangle and mouse actions back into positions. Range,
 * page and position come in through setScrollInfo; layoutParts combines them with the bar's own
 * rectangle into the part rectangles that hit testing and painting share, so it must run after
 * each change to one of these. Scrolling by the user goes to the owning container through
 * scrollTo, which then takes over the position the container reports.
 */
#include "toolkit/controls/scroll_bar.h"

#include <algorithm>

#include "toolkit/controls/container.h"

// The owner is held by plain pointer and used without a null check, so it must be there whenever
// the bar scrolls.
CScrollBarUI::CScrollBarUI(CContainerUI* owner) : owner_(owner) { fixedWidth_ = 16; }

bool CScrollBarUI::setAttribute(std::string_view name, std::string_view value) {
  // Two member pointers lead to a picture: `part` picks the button or thumb, `image` the state
  // within it.
  struct Slot {
    std::string_view name;
    ControlImage CScrollBarUI::PartImages::*image;
    PartImages CScrollBarUI::*part;
  };
  static constexpr Slot kSlots[] = {
      {"button1normalimage", &PartImages::normal, &CScrollBarUI::button1_},
      {"button1hotimage", &PartImages::hot, &CScrollBarUI::button1_},
      {"button1pushedimage", &PartImages::pushed, &CScrollBarUI::button1_},
      {"button2normalimage", &PartImages::normal, &CScrollBarUI::button2_},
      {"button2hotimage", &PartImages::hot, &CScrollBarUI::button2_},
      {"button2pushedimage", &PartImages::pushed, &CScrollBarUI::button2_},
      {"thumbnormalimage", &PartImages::normal, &CScrollBarUI::thumb_},
      {"thumbhotimage", &PartImages::hot, &CScrollBarUI::thumb_},
      {"thumbpushedimage", &PartImages::pushed, &CScrollBarUI::thumb_},
  };
  for (const Slot& slot : kSlots) {
    if (name == slot.name) {
      ((this->*slot.part).*slot.image).set(value);
      invalidate();
      return true;
    }
  }
  if (name == "showbutton1") {
    showButton1_ = parseBool(value);
  } else if (name == "showbutton2") {
    showButton2_ = parseBool(value);
  } else {
    return CControlUI::setAttribute(name, value);
  }
  // Hiding a button gives its height to the rail, so the thumb changes too.
  layoutParts();
  return true;
}

void CScrollBarUI::setScrollInfo(int range, int page, int pos) {
  range_ = std::max(range, 0);
  page_ = std::max(page, 0);
  scrollPos_ = std::clamp(pos, 0, range_);
  layoutParts();
}

void CScrollBarUI::setPos(const Rect& rect) {
  CControlUI::setPos(rect);
  layoutParts();
}

// Example: a bar 16 wide and 200 high with page 200 and range 200 has arrows of 16 and a rail of
// 168. The thumb gets 168 * 200 / 400 = 84, leaving 84 to travel, so position 100 puts it 42 below
// the rail's top.
void CScrollBarUI::layoutParts() {
  const Rect& bar = pos();
  // Square arrows, squeezed when the bar is shorter than both.
  const int arrow = std::clamp(bar.width(), 0, std::max(bar.height(), 0) / 2);
  const int up = showButton1_ ? arrow : 0;
  const int down = showButton2_ ? arrow : 0;
  button1Rect_ = {bar.left, bar.top, bar.right, bar.top + up};
  button2Rect_ = {bar.left, bar.bottom - down, bar.right, bar.bottom};
  railRect_ = {bar.left, bar.top + up, bar.right, bar.bottom - down};
  const int64_t rail = std::max(railRect_.height(), 0);
  const int64_t content = static_cast<int64_t>(page_) + range_;
  int64_t thumb = content > 0 ? rail * page_ / content : rail;
  // The thumb is at least as tall as the bar is wide, unless the rail is shorter; it then fills
  // the rail.
  thumb = std::clamp<int64_t>(thumb, std::min<int64_t>(rail, bar.width()), rail);
  const int64_t travel = rail - thumb;
  const int64_t offset = range_ > 0 ? travel * scrollPos_ / range_ : 0;
  thumbRect_ = {bar.left, clampCoordinate(railRect_.top + offset), bar.right,
                clampCoordinate(railRect_.top + offset + thumb)};
}

Rect CScrollBarUI::partRect(Part part) const {
  switch (part) {
    case kButton1:
      return button1Rect_;
    case kButton2:
      return button2Rect_;
    case kThumb:
      return thumbRect_;
    case kRailBefore:
      return {railRect_.left, railRect_.top, railRect_.right, thumbRect_.top};
    case kRailAfter:
      return {railRect_.left, thumbRect_.bottom, railRect_.right, railRect_.bottom};
    case kNone:
      break;
  }
  return {};
}

CScrollBarUI::Part CScrollBarUI::partAt(Point point) const {
  for (const Part part : {kButton1, kButton2, kThumb, kRailBefore, kRailAfter}) {
    if (partRect(part).contains(point)) return part;
  }
  return kNone;
}

void CScrollBarUI::scrollTo(int pos) {
  owner_->setScrollPos(pos);
  // Reads the position back because the owner decides where it ends up.
  scrollPos_ = owner_->scrollPos();
  layoutParts();
  invalidate();
}

bool CScrollBarUI::handleEvent(const ControlEvent& event) {
  switch (event.type) {
    case ControlEvent::kMouseMove:
      if (pushed_ == kThumb) {
        const int64_t travel = railRect_.height() - thumbRect_.height();
        if (travel > 0) {
          const int64_t moved = static_cast<int64_t>(event.point.y) - dragStartY_;
          // Counts from where the drag began, so rounding does not add up over many moves. With a
          // travel of 84 and a range of 200, 21 pixels scroll by 50.
          scrollTo(clampCoordinate(dragStartPos_ + moved * range_ / travel));
        }
      } else if (pushed_ == kNone && partAt(event.point) != hot_) {
        hot_ = partAt(event.point);
        invalidate();
      }
      return true;
    case ControlEvent::kMouseLeave:
      hot_ = kNone;
      invalidate();
      return true;
    case ControlEvent::kButtonDown:
      pushed_ = partAt(event.point);
      if (pushed_ == kButton1) scrollTo(scrollPos_ - kLineStep);
      if (pushed_ == kButton2) scrollTo(scrollPos_ + kLineStep);
      if (pushed_ == kRailBefore) scrollTo(scrollPos_ - page_);
      if (pushed_ == kRailAfter) scrollTo(scrollPos_ + page_);
      dragStartY_ = event.point.y;
      // Taken after any click scrolling above; for the thumb it is the unchanged position.
      dragStartPos_ = scrollPos_;
      invalidate();
      return pushed_ != kNone;
    case ControlEvent::kButtonUp:
    case ControlEvent::kCaptureLost:
      pushed_ = kNone;
      // The highlight stood still during the press, so it is worked out again from the release
      // point.
      hot_ = event.over ? partAt(event.point) : kNone;
      invalidate();
      return true;
    case ControlEvent::kWheel:
      return owner_->handleEvent(event);
    default:
      return false;
  }
}

void CScrollBarUI::paintStatusImage(PaintContext& context) {
  if (showButton1_) paintPart(context, kButton1, button1_);
  if (showButton2_) paintPart(context, kButton2, button2_);
  paintPart(context, kThumb, thumb_);
}

void CScrollBarUI::paintPart(PaintContext& context, Part part, const PartImages& images) {
  // Disabled comes before pushed, and pushed before hot, so a held part keeps its pushed picture
  // while the mouse is elsewhere.
  const ControlImage& chosen = !isEnabled()     ? images.normal
                               : pushed_ == part ? images.pushed
                               : hot_ == part    ? images.hot
                                                 : images.normal;
  drawImageOr(context, chosen, images.normal, partRect(part));
}
