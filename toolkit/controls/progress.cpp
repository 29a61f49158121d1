/*
 * Keeps a range and a value and derives the filled rectangle and the spoken percentage from them
 * on demand. Values are stored unclamped, so setAttribute may apply min, max and value in whatever
 * order the layout lists them.
 */
#include "toolkit/controls/progress.h"

#include <algorithm>

CProgressUI::CProgressUI() {
  fixedHeight_ = 12;
  align_ = HAlign::kCenter;
}

bool CProgressUI::setAttribute(std::string_view name, std::string_view value) {
  if (name == "foreimage") {
    foreImage_.set(value);
    invalidate();
  } else if (name == "min") {
    setRange(parseInteger(value), max_);
  } else if (name == "max") {
    setRange(min_, parseInteger(value));
  } else if (name == "value") {
    setValue(parseInteger(value));
  } else {
    return CLabelUI::setAttribute(name, value);
  }
  return true;
}

void CProgressUI::setValue(int value) {
  // An unchanged value neither repaints nor reports a change to a screen reader.
  if (value_ == value) return;
  value_ = value;
  invalidate();
  reportAccessible(AccessibleEvent::kValueChange);
}

void CProgressUI::setRange(int min, int max) {
  min_ = min;
  max_ = max;
  invalidate();
}

Rect CProgressUI::filledRect() const {
  Rect filled = pos();
  // An empty or reversed range counts as nothing done, which also keeps the division below from a
  // zero divisor.
  if (max_ <= min_) {
    filled.right = filled.left;
    return filled;
  }
  const int64_t done = std::clamp<int64_t>(value_, min_, max_) - min_;
  const int64_t span = static_cast<int64_t>(max_) - min_;
  // With range 0 to 100, value 45 and width 200, the fill is 200 * 45 / 100 = 90 pixels.
  filled.right = clampCoordinate(filled.left + pos().width() * done / span);
  return filled;
}

std::string CProgressUI::accessibleValue() const {
  if (max_ <= min_) return "0%";
  const int64_t done = std::clamp<int64_t>(value_, min_, max_) - min_;
  return std::to_string(done * 100 / (static_cast<int64_t>(max_) - min_)) + "%";
}

void CProgressUI::paintStatusImage(PaintContext& context) {
  const Rect filled = filledRect();
  if (!filled.empty()) drawImage(context, foreImage_, filled);
}
