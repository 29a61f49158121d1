/*
 * Keeps a label's look as raw attribute values and turns them into a TextStyle only when the text
 * is painted. The attribute and property setters store a value and request a repaint; paintText
 * then asks textStyle, which gets its colour through stateTextColor. Since nothing resolved is
 * stored, a change of enabled state or window defaults shows at the next paint.
 */
#include "toolkit/controls/label.h"

#include "toolkit/window.h"

bool CLabelUI::setAttribute(std::string_view name, std::string_view value) {
  if (name == "font") {
    setFont(parseInteger(value));
  } else if (name == "textcolor") {
    setTextColor(parseColor(value));
  } else if (name == "disabledtextcolor") {
    disabledTextColor_ = parseColor(value);
  } else if (name == "textpadding") {
    textPadding_ = layoutRect(parseRect(value));
  } else if (name == "align") {
    // The words are searched for in turn, so the last match wins: "left right" gives right. A
    // value with none of them keeps the present alignment.
    if (value.find("left") != std::string_view::npos) align_ = HAlign::kLeft;
    if (value.find("center") != std::string_view::npos) align_ = HAlign::kCenter;
    if (value.find("right") != std::string_view::npos) align_ = HAlign::kRight;
  } else if (name == "valign") {
    if (value.find("top") != std::string_view::npos) valign_ = VAlign::kTop;
    if (value.find("vcenter") != std::string_view::npos) valign_ = VAlign::kCenter;
    if (value.find("bottom") != std::string_view::npos) valign_ = VAlign::kBottom;
  } else if (name == "showhtml") {
    showHtml_ = parseBool(value);
  } else {
    return CControlUI::setAttribute(name, value);
  }
  invalidate();
  return true;
}

void CLabelUI::setFont(int id) {
  font_ = id;
  invalidate();
}

void CLabelUI::setTextColor(uint32_t color) {
  textColor_ = color;
  invalidate();
}

uint32_t CLabelUI::stateTextColor() const {
  if (isEnabled()) return textColor_;
  // Zero means unset here, so the window's default for disabled text takes over.
  if (disabledTextColor_ != 0) return disabledTextColor_;
  return window() != nullptr ? window()->defaultDisabledTextColor() : 0;
}

TextStyle CLabelUI::textStyle() const {
  TextStyle style;
  style.font = window() != nullptr ? &window()->font(font_) : nullptr;
  style.color = resolveTextColor(stateTextColor());
  style.align = align_;
  style.valign = valign_;
  style.multiline = multiline_;
  return style;
}

void CLabelUI::paintText(PaintContext& context) {
  if (window() == nullptr) return;
  drawText(context, pos().deflate(textPadding_), text(), textStyle());
}

// Shares all painting with CLabelUI and differs only in these starting values, which layout
// attributes may still replace, except multiline_.
CTextUI::CTextUI() {
  multiline_ = true;
  valign_ = VAlign::kTop;
  textPadding_ = {2, 0, 2, 0};
}

AccessibleRole CLabelUI::defaultAccessibleRole() const {
  if (!text().empty()) return AccessibleRole::kStaticText;
  return bkImage().empty() ? AccessibleRole::kNone : AccessibleRole::kGraphic;
}
