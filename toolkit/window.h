// CWindowUI: the portable half of a skinned window — its built layout,
// its own fonts and defaults, placement, painting and input. It never names
// a window-system API: the native window (toolkit/platform/window_host.h)
// feeds it events and paint requests and answers its few requests.
//
// Typical use:
//   CWindowUI window(Skin::process(), &host);
//   LoadResult loaded = window.load("install.xml");   // says where it broke
//   window.addNotifier(&frame);                        // "click" notifications
//   window.findControlAs<CProgressUI>("slr_progress")->setValue(40);
//   window.paint(surface, textRenderer, dirtyRect);
//   window.handleEvent(InputEvent::mouse(InputEvent::kMouseDown, {10, 10}));
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/controls/control.h"
#include "toolkit/input/events.h"
#include "toolkit/input/input_router.h"
#include "toolkit/input/notify.h"
#include "toolkit/markup/layout_loader.h"
#include "toolkit/paint/block_text_renderer.h"
#include "toolkit/platform/text_renderer.h"
#include "toolkit/platform/window_host.h"
#include "toolkit/resources/skin.h"

// The root Window element's attributes.
struct WindowAttributes {
  Size size;     // the initial client size
  Rect caption;  // drag area: left and right from the client edges, top and bottom as y
  Rect sizebox;  // resize borders; all 0: the user cannot resize
  Size minInfo;  // the smallest size the user may resize to
  Size maxInfo;  // kept only: the largest size is the monitor's work area
  uint32_t focusColor = 0;  // the focus cue's colour; 0: CWindowUI::kDefaultFocusColor
};

class CWindowUI {
 public:
  static constexpr uint32_t kDefaultTextColor = 0xFF000000;
  static constexpr uint32_t kDefaultDisabledTextColor = 0xFF999999;
  // What no control paints over.
  static constexpr uint32_t kBackgroundColor = 0xFFFFFFFF;
  static constexpr uint32_t kDefaultFocusColor = 0xFF000000;
  // The focus cue: a band of the focus colour around the control, with a
  // white line between them so that it shows on any background; at the
  // window's edge it comes inside. In layout units, each at least a pixel.
  static constexpr int kFocusCueGap = 1;
  static constexpr int kFocusCueBand = 2;

  explicit CWindowUI(Skin& skin = Skin::process(), WindowHost* host = nullptr);
  ~CWindowUI();
  CWindowUI(const CWindowUI&) = delete;
  CWindowUI& operator=(const CWindowUI&) = delete;

  // Builds the skin's layout `file` (toolkit/markup/layout_loader.h),
  // replacing whatever the window held.
  LoadResult load(std::string_view file) { return loadLayout(*this, file); }
  // Forgets the tree, this window's own resources and attributes.
  void clear();

  Skin& skin() const { return skin_; }
  // This window's own Font and Default declarations.
  ResourceTable& resources() { return resources_; }
  CControlUI* root() const { return root_.get(); }
  void setRoot(std::unique_ptr<CControlUI> root);

  const WindowAttributes& attributes() const { return attributes_; }
  // One attribute of the Window element, name matched without regard to
  // case; false for a name it does not know. size resizes the window now.
  bool setWindowAttribute(std::string_view name, std::string_view value);

  // The font for a control's font id: this window's font of that id, else
  // the shared one; for -1 or an undefined id this window's default font,
  // else the shared default, else a built-in 12-pixel font.
  const Font& font(int id) const;
  // The attribute list of a Default for that control name: this window's,
  // else the shared one; null when neither declares one.
  const std::string* defaultAttributes(std::string_view controlName) const;
  uint32_t defaultTextColor() const { return kDefaultTextColor; }
  uint32_t defaultDisabledTextColor() const { return kDefaultDisabledTextColor; }

  // The first control in document order with exactly this name, or null.
  CControlUI* findControl(std::string_view name) const;
  template <typename T>
  T* findControlAs(std::string_view name) const {
    return dynamic_cast<T*>(findControl(name));
  }

  // In layout units (pixels at 96 DPI).
  Size clientSize() const { return clientSize_; }
  // The native window's client area changed size (or the layout set it).
  void setClientSize(Size size);

  // How layout units become the window's pixels: the host sets the native
  // window's DPI, and every position, size, border, picture and font is
  // painted at it. Placement, hit tests and events stay in layout units.
  const Scale& scale() const { return scale_; }
  // Repaints everything at the new scale.
  void setScale(const Scale& scale);
  // Placement runs again before the next paint or hit test.
  void needLayout();
  void layoutIfNeeded();
  // Asks the host to paint `area` again.
  void invalidate(const Rect& area);

  // Paints what lies in `dirty`: the background, then the tree. The surface
  // and `dirty` are in the window's pixels, at scale().
  void paint(Surface& surface, TextRenderer& text, const Rect& dirty);
  void paint(Surface& surface, TextRenderer& text) { paint(surface, text, surface.bounds()); }

  // True when a control used the event. "click" notifications go out after
  // the event is fully handled, so receivers may change anything.
  bool handleEvent(const InputEvent& event);
  // The resize border under `point`, kNone without one.
  FrameEdge frameEdgeAt(Point point) const;
  // Whether a press at `point` moves the window: inside the caption area and
  // not over a Button or Text.
  bool isCaptionAt(Point point);
  Cursor cursorAt(Point point);
  // The topmost control at `point` that takes the mouse, or null.
  CControlUI* controlAt(Point point);
  CControlUI* hotControl() const { return router_.hot(); }
  CControlUI* focusedControl() const { return router_.focused(); }

  // -- The keyboard ----------------------------------------------------------
  // Tab and Shift+Tab move the focus through focusOrder()
  // (toolkit/input/focus.h), wrapping; a field that is tabbed into selects
  // its text. Enter on an enabled control that leaves it (a single-line
  // field) presses the default button; Enter with no focus is left to the
  // host, as it always was. The scrolling keys a focused control leaves
  // (arrows up and down, Page Up and Down, Home, End) scroll its column, or
  // the window's first one.
  //
  // Gives the focus to `control` (null: none), as the program places it
  // when a window opens or a page changes.
  void setFocus(CControlUI* control) { router_.setFocus(control); }
  void moveFocus(bool backwards);
  void setDefaultButton(CControlUI* button) { defaultButton_ = button; }
  CControlUI* defaultButton() const { return defaultButton_; }
  // A window's main action (what it opens on): the focus and Enter's
  // default both go to `control`.
  void setMainAction(CControlUI* control) {
    setFocus(control);
    setDefaultButton(control);
  }
  // The native window gained or lost the keyboard focus.
  void setWindowFocused(bool focused);
  bool isWindowFocused() const { return windowFocused_; }
  // The cue is drawn round the focused control while the window has the
  // focus and cues are shown: once a key has been pressed in the window,
  // until the next mouse press (the platform's convention), or always
  // when the system asks for it.
  bool focusCuesShown() const { return keyboardUsed_ || alwaysShowFocusCues_; }
  void setAlwaysShowFocusCues(bool always);
  // The control round which the cue is drawn now, or null.
  CControlUI* focusCueControl() const;

  // -- Screen readers (toolkit/input/accessibility.h) -------------------------
  // What the window is called; empty: the host's own title.
  const std::string& accessibleName() const { return accessibleName_; }
  void setAccessibleName(std::string_view name) { accessibleName_ = std::string(name); }
  // A dialog (a wizard, a message box) rather than a plain client area:
  // screen readers then read its texts when it comes up.
  bool isAccessibleDialog() const { return accessibleDialog_; }
  void setAccessibleDialog(bool dialog) { accessibleDialog_ = dialog; }
  // A control's change, for the host to tell screen readers. Reorders are
  // told once the tree has been placed again.
  void reportAccessible(CControlUI& control, AccessibleEvent event);
  // From the input router: the focus moved.
  void focusMoved(CControlUI* from, CControlUI* to);

  void addNotifier(INotifyUI* receiver);
  void removeNotifier(INotifyUI* receiver);
  void sendNotify(std::string_view type, CControlUI* sender);

  // From the input router: keep or release the mouse during a press.
  void setMouseCapture(bool capture);
  // The host's clipboard (toolkit/platform/window_host.h).
  std::string clipboardText();
  bool setClipboardText(std::string_view text);

  // What controls measure text with outside painting (a field placing its
  // caret): the renderer the window is painted with, so both agree. Until
  // the host sets one, the stand-in renderer.
  void setTextMeasurer(TextRenderer* text) { measurer_ = text; }
  TextRenderer& textMeasurer() { return measurer_ != nullptr ? *measurer_ : standInMeasurer_; }
  // The size `text` takes on one line in `font`, in layout units, as it is
  // painted at the window's scale.
  Size measureText(std::string_view text, const Font& font);

 private:
  void dispatchNotifications();
  bool route(const InputEvent& event);
  bool handleUnusedKey(const InputEvent& event);
  void setKeyboardUsed(bool used);
  // The cue's area in layout units, for repainting.
  Rect focusCueArea(const CControlUI& control) const;
  void invalidateFocusCue(const CControlUI* control);
  void paintFocusCue(Surface& surface, const Rect& pixels, const CControlUI& control) const;

  Skin& skin_;
  WindowHost* host_;
  ResourceTable resources_;
  WindowAttributes attributes_;
  std::unique_ptr<CControlUI> root_;
  Size clientSize_;
  Scale scale_;
  bool layoutDirty_ = true;
  bool placing_ = false;
  InputRouter router_{*this};
  std::vector<INotifyUI*> receivers_;
  struct Pending {
    std::string type;
    CControlUI* sender;
  };
  std::vector<Pending> pending_;
  TextRenderer* measurer_ = nullptr;
  BlockTextRenderer standInMeasurer_;
  int handling_ = 0;         // nesting of handleEvent
  uint64_t generation_ = 0;  // counts trees: notifications of a cleared one are dropped
  CControlUI* defaultButton_ = nullptr;
  bool windowFocused_ = false;
  bool keyboardUsed_ = false;
  bool alwaysShowFocusCues_ = false;
  bool reorderPending_ = false;
  bool accessibleDialog_ = false;
  std::string accessibleName_;
};
