/*
 * The base behaviour of controls: attributes arrive as strings, are parsed and go into fields,
 * mostly through setters. A setter that changes only looks invalidates the control's rectangle,
 * while one that may move neighbours asks the window for a new layout. Both do nothing until the
 * control has a window, so a control can be filled in beforehand. Painting works in layout units
 * within the control's own clip and converts to device pixels at the drawing calls.
 */
#include "toolkit/controls/control.h"

#include "toolkit/paint/compositor.h"
#include "toolkit/window.h"

void ControlImage::set(std::string_view descriptor) {
  text_ = std::string(descriptor);
  descriptor_ = parseImageDescriptor(descriptor);
}

Rect layoutRect(const Rect& rect) {
  return {layoutNumber(rect.left), layoutNumber(rect.top), layoutNumber(rect.right),
          layoutNumber(rect.bottom)};
}

// False means only that the name is unknown. A known name returns true even if its value changes
// nothing, such as a negative width.
bool CControlUI::setAttribute(std::string_view name, std::string_view value) {
  if (name == "name") {
    setName(value);
  } else if (name == "text") {
    setText(value);
  } else if (name == "width") {
    setFixedWidth(parseInteger(value));
  } else if (name == "height") {
    setFixedHeight(parseInteger(value));
  } else if (name == "float") {
    setFloat(parseBool(value));
  } else if (name == "pos") {
    const Rect pos = parseRect(value);
    // The first two numbers are the offset for floating, the other two give the size: 10,20,110,50
    // means offset 10,20 and 100 x 30. Subtracting in 64 bits keeps extreme edges from
    // overflowing. The attribute does not turn floating on.
    floatOffset_ = {layoutNumber(pos.left), layoutNumber(pos.top)};
    setFixedWidth(layoutNumber(static_cast<int64_t>(pos.right) - pos.left));
    setFixedHeight(layoutNumber(static_cast<int64_t>(pos.bottom) - pos.top));
  } else if (name == "padding") {
    setPadding(parseRect(value));
  } else if (name == "bkcolor") {
    setBkColor(parseColor(value));
  } else if (name == "bkimage") {
    setBkImage(value);
  } else if (name == "bordersize") {
    // A comma tells four separate sides from one number for all of them: "2" becomes 2,2,2,2.
    if (value.find(',') != std::string_view::npos) {
      borderSize_ = layoutRect(parseRect(value));
    } else {
      const int size = layoutNumber(parseInteger(value));
      borderSize_ = {size, size, size, size};
    }
    invalidate();
  } else if (name == "bordercolor") {
    borderColor_ = parseColor(value);
    invalidate();
  } else if (name == "visible") {
    setVisible(parseBool(value));
  } else if (name == "enabled") {
    setEnabled(parseBool(value));
  } else if (name == "mouse") {
    setMouseEnabled(parseBool(value));
  } else {
    return false;
  }
  return true;
}

void CControlUI::applyAttributeList(std::string_view list) {
  // Applied in list order, so the later of two equal names wins. Unknown names are passed over.
  for (const auto& [name, value] : parseAttributeList(list)) setAttribute(name, value);
}

void CControlUI::setText(std::string_view text) {
  // Setting the same text again causes neither a repaint nor an accessibility event.
  if (text_ == text) return;
  text_ = std::string(text);
  invalidate();
  reportAccessible(textIsValue() ? AccessibleEvent::kValueChange : AccessibleEvent::kNameChange);
}

void CControlUI::setVisible(bool visible) {
  if (visible_ == visible) return;
  visible_ = visible;
  // Showing or hiding can move the siblings, so repainting this rectangle alone would not be
  // enough.
  needLayout();
  reportAccessible(AccessibleEvent::kReorder);
}

void CControlUI::setEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  invalidate();
  reportAccessible(AccessibleEvent::kStateChange);
}

void CControlUI::reportAccessible(AccessibleEvent event) {
  if (window_ != nullptr) window_->reportAccessible(*this, event);
}

void CControlUI::setFixedWidth(int width) {
  // A negative width is ignored and the earlier one stays.
  if (width < 0) return;
  fixedWidth_ = layoutNumber(width);
  needLayout();
}

void CControlUI::setFixedHeight(int height) {
  if (height < 0) return;
  fixedHeight_ = layoutNumber(height);
  needLayout();
}

void CControlUI::setFloat(bool floating) {
  float_ = floating;
  needLayout();
}

void CControlUI::setPadding(const Rect& padding) {
  padding_ = layoutRect(padding);
  needLayout();
}

void CControlUI::setBkColor(uint32_t color) {
  bkColor_ = color;
  invalidate();
}

void CControlUI::setBkImage(std::string_view descriptor) {
  bkImage_.set(descriptor);
  invalidate();
}

void CControlUI::paint(PaintContext& context) {
  if (!visible_) return;
  // Children are painted with this narrowed clip, so they cannot draw outside their parent.
  const Rect clip = context.clip.intersect(pos_);
  if (clip.empty()) return;
  PaintContext own = context.within(clip);
  // Later layers cover earlier ones: the text lies over the pictures, the border over the text,
  // and the children on top of all.
  paintBkColor(own);
  paintBkImage(own);
  paintStatusImage(own);
  paintText(own);
  paintBorder(own);
  paintChildren(own);
}

void CControlUI::paintBkColor(PaintContext& context) {
  // Colour 0 stands for no background.
  if (bkColor_ != 0) fillArea(context, pos_, bkColor_);
}

void CControlUI::fillArea(PaintContext& context, const Rect& area, uint32_t argb) {
  fillRect(context.surface, context.deviceClip(), context.scale.toDevice(area), argb);
}

void CControlUI::paintBkImage(PaintContext& context) { drawImage(context, bkImage_, pos_); }

void CControlUI::paintBorder(PaintContext& context) {
  if (borderColor_ == 0) return;
  if (borderSize_.left <= 0 && borderSize_.top <= 0 && borderSize_.right <= 0 && borderSize_.bottom <= 0) {
    return;
  }
  // Whatever the scale, a border of the layout never thins away.
  const auto width = [&context](int units) {
    // A border of 1 unit at half scale still gets a full pixel; zero or negative widths pass
    // unchanged, so an absent side stays absent.
    return units <= 0 ? units : std::max(1, context.scale.toDevice(units));
  };
  const Rect widths{width(borderSize_.left), width(borderSize_.top), width(borderSize_.right),
                    width(borderSize_.bottom)};
  drawBorder(context.surface, context.deviceClip(), context.scale.toDevice(pos_), widths, borderColor_);
}

bool CControlUI::drawImage(PaintContext& context, const ControlImage& image, const Rect& area) {
  // The pictures belong to the window's skin, so without a window nothing can be drawn. False lets
  // drawImageOr() try its fallback.
  if (image.empty() || window_ == nullptr) return false;
  const Picture* picture = window_->skin().pictures().get(image.descriptor().file, context.scale);
  if (picture == nullptr) return false;
  ::drawImage(context.surface, context.deviceClip(), *picture, image.descriptor(), area,
              context.scale);
  return true;
}

void CControlUI::drawImageOr(PaintContext& context, const ControlImage& chosen,
                             const ControlImage& fallback, const Rect& area) {
  // Compares addresses, not contents: when the chosen picture is the fallback itself, it is tried
  // just once.
  if (&chosen != &fallback && drawImage(context, chosen, area)) return;
  drawImage(context, fallback, area);
}

void CControlUI::drawText(PaintContext& context, const Rect& box, std::string_view text,
                          const TextStyle& style) {
  if (text.empty() || box.empty()) return;
  const Rect clip = context.clip.intersect(box);
  if (clip.empty()) return;
  if (context.scale.isIdentity()) {
    context.text.drawText(context.surface, box, clip, text, style);
    return;
  }
  // The font at the scale's pixel height; the box and clip in pixels.
  Font scaled = *style.font;
  // Works on a copy, as the style's font is shared. The copy must live until the drawText() call
  // below, since scaledStyle points to it.
  scaled.size = context.scale.toDevice(scaled.size);
  TextStyle scaledStyle = style;
  scaledStyle.font = &scaled;
  context.text.drawText(context.surface, context.scale.toDevice(box), context.within(clip).deviceClip(), text,
                        scaledStyle);
}

uint32_t CControlUI::resolveTextColor(uint32_t color) const {
  // 0 means unset and takes the window's default, or black without a window.
  if (color == 0) color = window_ != nullptr ? window_->defaultTextColor() : 0xFF000000u;
  // Text is drawn opaque whatever alpha was given: 0x00FF0000 becomes 0xFFFF0000.
  return 0xFF000000u | color;
}

CControlUI* CControlUI::findControlAt(Point point) {
  // With the mouse turned off, a control is passed over here even though it is still painted.
  if (!visible_ || !mouse_ || !pos_.contains(point)) return nullptr;
  return this;
}

bool CControlUI::handleEvent(const ControlEvent& /*event*/) { return false; }

Cursor CControlUI::cursorAt(Point /*point*/) const { return Cursor::kArrow; }

void CControlUI::invalidate() {
  if (window_ != nullptr) window_->invalidate(pos_);
}

void CControlUI::needLayout() {
  if (window_ != nullptr) window_->needLayout();
}
