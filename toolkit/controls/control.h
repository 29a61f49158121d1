// CControlUI: what every control of a layout has — name, text, placement
// attributes, background, border, state — and the fixed painting order:
// background colour, background picture, state picture, text, border, then
// the children (containers), each clipped to its parent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "toolkit/geometry.h"
#include "toolkit/input/accessibility.h"
#include "toolkit/input/events.h"
#include "toolkit/markup/values.h"
#include "toolkit/paint/paint_context.h"
#include "toolkit/platform/text_renderer.h"

class CContainerUI;
class CWindowUI;

// A picture attribute: the descriptor as written and as read.
class ControlImage {
 public:
  void set(std::string_view descriptor);
  const std::string& text() const { return text_; }
  const ImageDescriptor& descriptor() const { return descriptor_; }
  bool empty() const { return descriptor_.empty(); }

 private:
  std::string text_;
  ImageDescriptor descriptor_;
};

class CControlUI {
 public:
  CControlUI() = default;
  virtual ~CControlUI() = default;
  CControlUI(const CControlUI&) = delete;
  CControlUI& operator=(const CControlUI&) = delete;

  // The element name the control stands for ("Button").
  virtual std::string_view className() const { return "Control"; }
  virtual CContainerUI* asContainer() { return nullptr; }

  // Applies one attribute of the layout (names exact). False when the
  // control does not know the name; the value is then ignored.
  virtual bool setAttribute(std::string_view name, std::string_view value);
  // Applies a Default's attribute list in its order.
  void applyAttributeList(std::string_view list);
  // Called once the control's own attributes are applied.
  virtual void finishBuild() {}

  // The window the control belongs to; set before any attribute.
  void attach(CWindowUI* window) { window_ = window; }
  CWindowUI* window() const { return window_; }
  CContainerUI* parent() const { return parent_; }

  const std::string& name() const { return name_; }
  void setName(std::string_view name) { name_ = std::string(name); }
  const std::string& text() const { return text_; }
  virtual void setText(std::string_view text);

  bool isVisible() const { return visible_; }
  void setVisible(bool visible);
  bool isEnabled() const { return enabled_; }
  virtual void setEnabled(bool enabled);
  // False: transparent to the mouse (the control below gets the events).
  bool isMouseEnabled() const { return mouse_; }
  void setMouseEnabled(bool mouse) { mouse_ = mouse; }

  // Fixed sizes; 0 is flexible, a negative value is ignored.
  int fixedWidth() const { return fixedWidth_; }
  int fixedHeight() const { return fixedHeight_; }
  void setFixedWidth(int width);
  void setFixedHeight(int height);
  bool isFloat() const { return float_; }
  void setFloat(bool floating);
  Point floatOffset() const { return floatOffset_; }
  const Rect& padding() const { return padding_; }
  void setPadding(const Rect& padding);

  // The rectangle placement gave the control, in client coordinates.
  const Rect& pos() const { return pos_; }
  // Placement: containers place their children from here.
  virtual void setPos(const Rect& rect) { pos_ = rect; }

  uint32_t bkColor() const { return bkColor_; }
  void setBkColor(uint32_t color);
  const std::string& bkImage() const { return bkImage_.text(); }
  void setBkImage(std::string_view descriptor);
  uint32_t borderColor() const { return borderColor_; }
  const Rect& borderSize() const { return borderSize_; }

  // Paints the control and its children, all within context.clip.
  void paint(PaintContext& context);

  // The topmost control at `point` that takes the mouse, this one or a
  // descendant; null when none. Invisible controls and those beyond an
  // ancestor's rectangle are never found.
  virtual CControlUI* findControlAt(Point point);
  // Whether a press on it in the caption area stays with it instead of
  // moving the window.
  virtual bool blocksCaption() const { return false; }
  // Whether it takes the keyboard focus: a press gives it, Tab stops at it.
  virtual bool takesFocus() const { return false; }
  // Does what a completed click does (a Button's "click"); false for a
  // control that does nothing on a click, or a disabled one.
  virtual bool activate() { return false; }

  // What a screen reader is told (toolkit/input/accessibility.h): the
  // program's name, else the text; the program's role, else the kind's.
  void setAccessibleName(std::string_view name) { accessibleName_ = std::string(name); }
  void setAccessibleRole(AccessibleRole role) { accessibleRole_ = role; }
  // For a control the program presents as a check box: whether it is checked.
  void setAccessibleChecked(bool checked) { accessibleChecked_ = checked; }
  std::string accessibleName() const { return accessibleName_ ? *accessibleName_ : defaultAccessibleName(); }
  AccessibleRole accessibleRole() const { return accessibleRole_ ? *accessibleRole_ : defaultAccessibleRole(); }
  bool isAccessibleChecked() const { return accessibleChecked_; }
  // A field's text, a bar's position ("45%"); empty for the rest.
  virtual std::string accessibleValue() const { return {}; }
  // kButtonDown: true keeps the mouse until the release. Other events: true
  // when the control used it.
  virtual bool handleEvent(const ControlEvent& event);
  virtual Cursor cursorAt(Point point) const;

 protected:
  virtual void paintBkColor(PaintContext& context);
  virtual void paintBkImage(PaintContext& context);
  virtual void paintStatusImage(PaintContext& /*context*/) {}
  virtual void paintText(PaintContext& /*context*/) {}
  virtual void paintBorder(PaintContext& context);
  virtual void paintChildren(PaintContext& /*context*/) {}

  // Draws `image` for `area`; false when it cannot be drawn (no descriptor,
  // or its picture is missing or undecodable).
  bool drawImage(PaintContext& context, const ControlImage& image, const Rect& area);
  // Draws `chosen`, or `fallback` in its place when `chosen` cannot be drawn.
  void drawImageOr(PaintContext& context, const ControlImage& chosen, const ControlImage& fallback,
                   const Rect& area);
  void drawText(PaintContext& context, const Rect& box, std::string_view text,
                const TextStyle& style);
  // Fills `area` (layout units) within the context's clip.
  void fillArea(PaintContext& context, const Rect& area, uint32_t argb);

  // A text colour as painted: alpha ignored, 0 the window's default.
  uint32_t resolveTextColor(uint32_t color) const;

  virtual AccessibleRole defaultAccessibleRole() const { return AccessibleRole::kNone; }
  virtual std::string defaultAccessibleName() const { return text_; }
  // Whether the text is what the control holds (a field) rather than what
  // names it: a change is then reported as a change of value.
  virtual bool textIsValue() const { return false; }
  // Tells the window (and through it a screen reader) of a change.
  void reportAccessible(AccessibleEvent event);

  void invalidate();
  void needLayout();

 private:
  friend class CContainerUI;

  CWindowUI* window_ = nullptr;
  CContainerUI* parent_ = nullptr;
  std::string name_;
  std::string text_;
  bool visible_ = true;
  bool enabled_ = true;
  bool mouse_ = true;
  bool float_ = false;
  Point floatOffset_;
  Rect padding_;
  Rect pos_;
  uint32_t bkColor_ = 0;
  ControlImage bkImage_;
  uint32_t borderColor_ = 0;
  Rect borderSize_;
  std::optional<std::string> accessibleName_;
  std::optional<AccessibleRole> accessibleRole_;
  bool accessibleChecked_ = false;

 protected:
  int fixedWidth_ = 0;
  int fixedHeight_ = 0;
};

// Clamps a layout number to the coordinate range.
inline int layoutNumber(int64_t value) { return clampCoordinate(value); }
Rect layoutRect(const Rect& rect);
