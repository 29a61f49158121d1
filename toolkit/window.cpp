/*
 * Stands between a host and a tree of controls: events and paint requests come in, and repaint,
 * focus and accessibility calls go out through host_, which may be null and is checked before use.
 * Changes only mark the placement dirty; painting, hit tests, focus moves and leftover keys call
 * layoutIfNeeded first, so positions are current when they are read. An event goes to the router,
 * then to the window's own keys, while notifications wait in pending_ until the outermost event is
 * done. Router, default button and queue hold bare pointers into the tree, so clear drops them
 * before freeing it and raises generation_ to stop a dispatch already running.
 */
#include "toolkit/window.h"

#include <algorithm>

#include "base/ascii.h"
#include "toolkit/controls/container.h"
#include "toolkit/controls/scroll_bar.h"
#include "toolkit/input/focus.h"
#include "toolkit/paint/compositor.h"

namespace {

// font() returns a reference to it, so it has to outlive the call.
const Font kBuiltInFont{};

// Depth first, a container before its children: where both bear the name, the container wins.
// `control` must not be null.
CControlUI* findByName(CControlUI* control, std::string_view name) {
  if (control->name() == name) return control;
  if (CContainerUI* container = control->asContainer()) {
    for (size_t i = 0; i < container->count(); ++i) {
      if (CControlUI* found = findByName(container->childAt(i), name)) return found;
    }
  }
  return nullptr;
}

// The column the scrolling keys move: the nearest scrolling ancestor of
// `from`, else the first scrolling container of the tree that can be seen.
CContainerUI* scrollingColumn(CControlUI* root, CControlUI* from, Size client) {
  // Starts at the parent, so `from` itself is not considered here even if it scrolls; a null
  // `from` goes straight to the fallback.
  for (CContainerUI* c = from != nullptr ? from->parent() : nullptr; c != nullptr; c = c->parent()) {
    if (c->scrollRange() > 0) return c;
  }
  // A container can scroll and still lie wholly out of view; the viewArea test passes over it, so
  // the keys do not move something the user cannot see.
  for (CControlUI* control : shownControls(root)) {
    CContainerUI* container = control->asContainer();
    if (container != nullptr && container->scrollRange() > 0 && !viewArea(*container, client).inView.empty()) {
      return container;
    }
  }
  return nullptr;
}

}  // namespace

// Neither argument is owned: both must outlive the window.
CWindowUI::CWindowUI(Skin& skin, WindowHost* host) : skin_(skin), host_(host) {}

CWindowUI::~CWindowUI() = default;

void CWindowUI::clear() {
  router_.reset();
  defaultButton_ = nullptr;
  pending_.clear();
  // A receiver may call clear from inside dispatchNotifications; the changed number makes that
  // loop stop instead of handing on senders of the freed tree.
  ++generation_;
  root_.reset();
  resources_.clear();
  attributes_ = {};
  // Set directly rather than through needLayout, so no repaint is asked for here. Receivers,
  // client size and scale survive a clear.
  layoutDirty_ = true;
  reorderPending_ = false;
}

// Unlike clear, keeps the window's resources and attributes. The router and default button let go
// of the old tree before the assignment frees it.
void CWindowUI::setRoot(std::unique_ptr<CControlUI> root) {
  router_.reset();
  defaultButton_ = nullptr;
  root_ = std::move(root);
  needLayout();
}

bool CWindowUI::setWindowAttribute(std::string_view name, std::string_view value) {
  if (equalsIgnoreCase(name, "size")) {
    const Size size = parseSize(value);
    attributes_.size = {layoutNumber(size.width), layoutNumber(size.height)};
    // Applied before the host is asked to resize: a host that reports this same size back then
    // changes nothing, because setClientSize returns early on an equal size.
    setClientSize(attributes_.size);
    if (host_ != nullptr) host_->resizeClient(attributes_.size);
  } else if (equalsIgnoreCase(name, "caption")) {
    attributes_.caption = layoutRect(parseRect(value));
  } else if (equalsIgnoreCase(name, "sizebox")) {
    attributes_.sizebox = layoutRect(parseRect(value));
  } else if (equalsIgnoreCase(name, "mininfo")) {
    const Size size = parseSize(value);
    attributes_.minInfo = {layoutNumber(size.width), layoutNumber(size.height)};
  } else if (equalsIgnoreCase(name, "maxinfo")) {
    const Size size = parseSize(value);
    attributes_.maxInfo = {layoutNumber(size.width), layoutNumber(size.height)};
  } else if (equalsIgnoreCase(name, "focuscolor")) {
    attributes_.focusColor = parseColor(value);
  } else {
    return false;
  }
  // True means only that the name is known, whatever the value parsed to.
  return true;
}

const Font& CWindowUI::font(int id) const {
  if (id >= 0) {
    if (const Font* own = resources_.font(id)) return *own;
    if (const Font* shared = skin_.shared().font(id)) return *shared;
  }
  if (const Font* own = resources_.defaultFont()) return *own;
  if (const Font* shared = skin_.shared().defaultFont()) return *shared;
  return kBuiltInFont;
}

const std::string* CWindowUI::defaultAttributes(std::string_view controlName) const {
  // A declaration of this window hides the shared one even when its list is empty: only the
  // pointer is tested.
  if (const std::string* own = resources_.defaultAttributes(controlName)) return own;
  return skin_.shared().defaultAttributes(controlName);
}

CControlUI* CWindowUI::findControl(std::string_view name) const {
  return root_ != nullptr ? findByName(root_.get(), name) : nullptr;
}

void CWindowUI::setClientSize(Size size) {
  // A negative side becomes 0: -5 by 300 is kept as 0 by 300.
  size = {std::clamp(size.width, 0, kMaxCoordinate), std::clamp(size.height, 0, kMaxCoordinate)};
  if (size == clientSize_) return;
  clientSize_ = size;
  needLayout();
}

void CWindowUI::needLayout() {
  // Placing shows and hides scroll bars, which would ask again.
  if (placing_) return;
  layoutDirty_ = true;
  invalidate({0, 0, clientSize_.width, clientSize_.height});
}

void CWindowUI::layoutIfNeeded() {
  // Without a tree the dirty mark stays, so a root set later is still placed.
  if (!layoutDirty_ || root_ == nullptr) return;
  // Cleared before placing. needLayout does nothing while placing_ is set, so requests made by the
  // controls during setPos do not start another round.
  layoutDirty_ = false;
  placing_ = true;
  root_->setPos({0, 0, clientSize_.width, clientSize_.height});
  placing_ = false;
  // Told with the tree in place, so that whoever asks at once sees it.
  if (reorderPending_) {
    // Reset before the call, so a reorder reported from inside the host's callback waits for the
    // next placement instead of being lost.
    reorderPending_ = false;
    if (host_ != nullptr) host_->accessibleEvent(AccessibleEvent::kReorder, nullptr);
  }
}

void CWindowUI::invalidate(const Rect& area) {
  // Silent during placement: needLayout has already asked for the whole client area when it marked
  // the layout dirty.
  if (host_ != nullptr && !placing_) host_->invalidate(area);
}

void CWindowUI::paint(Surface& surface, TextRenderer& text, const Rect& dirty) {
  layoutIfNeeded();
  const Rect pixels = dirty.intersect(surface.bounds());
  if (pixels.empty()) return;
  // Comes before the test for a tree, so a window without one still shows its background.
  fillRect(surface, pixels, pixels, kBackgroundColor);
  // Controls are placed in units: the clip in units covers every dirty
  // pixel (a unit can be more than one), and drawing stays within them.
  const Rect clip = scale_.coverInUnits(pixels).intersect({0, 0, clientSize_.width, clientSize_.height});
  if (root_ == nullptr || clip.empty()) return;
  PaintContext context{surface, text, clip, scale_, pixels};
  root_->paint(context);
  // Drawn last, since the cue reaches beyond its control and neighbours painted later would cover
  // it.
  if (const CControlUI* cue = focusCueControl()) paintFocusCue(surface, pixels, *cue);
}

void CWindowUI::setScale(const Scale& scale) {
  // An equal scale or a DPI of 0 or less is ignored. Otherwise only a repaint follows; nothing is
  // placed again.
  if (scale.dpi <= 0 || scale == scale_) return;
  scale_ = scale;
  invalidate({0, 0, clientSize_.width, clientSize_.height});
}

Size CWindowUI::measureText(std::string_view text, const Font& font) {
  if (scale_.isIdentity()) return textMeasurer().measureText(text, font);
  // Text does not grow exactly in step with its font size, so it is measured at the painted size
  // and converted back. At 144 DPI a 12-unit font is measured at 18 pixels, and a width of 90
  // pixels comes back as 60 units.
  Font scaled = font;
  scaled.size = scale_.toDevice(font.size);
  return scale_.toUnits(textMeasurer().measureText(text, scaled));
}

CControlUI* CWindowUI::controlAt(Point point) {
  layoutIfNeeded();
  if (root_ == nullptr || !Rect{0, 0, clientSize_.width, clientSize_.height}.contains(point)) {
    return nullptr;
  }
  return root_->findControlAt(point);
}

bool CWindowUI::handleEvent(const InputEvent& event) {
  // Handling one event can cause another; the count leaves the queued notifications to the
  // outermost call, when no control is still in the middle of its own handling.
  ++handling_;
  const bool used = route(event);
  --handling_;
  if (handling_ == 0) dispatchNotifications();
  return used;
}

bool CWindowUI::route(const InputEvent& event) {
  // The cue's state changes before the router sees the event, so a press or key that no control
  // uses counts too.
  if (event.type == InputEvent::kMouseDown) setKeyboardUsed(false);
  if (event.type == InputEvent::kKeyDown) {
    setKeyboardUsed(true);
    // Tab is taken before the router and counts as used even when the focus has nowhere to go.
    // With Ctrl held it goes to the router like any other key.
    if (event.key == Key::kTab && !event.ctrl) {
      moveFocus(event.shift);
      return true;
    }
  }
  if (router_.handle(event)) return true;
  return event.type == InputEvent::kKeyDown && handleUnusedKey(event);
}

bool CWindowUI::handleUnusedKey(const InputEvent& event) {
  layoutIfNeeded();
  CControlUI* focused = router_.focused();
  // Without a focused control the keys stay the host's.
  if (focused == nullptr || !isShown(*focused) || !focused->isEnabled()) return false;
  if (event.key == Key::kReturn) {
    // Enter stays the host's with Ctrl held, without a default button, when the focused control is
    // that button, or when the button cannot take the focus now.
    if (event.ctrl || defaultButton_ == nullptr || defaultButton_ == focused ||
        !canTakeFocus(*defaultButton_, clientSize_)) {
      return false;
    }
    return defaultButton_->activate();
  }
  CContainerUI* column = nullptr;
  switch (event.key) {
    case Key::kUp:
    case Key::kDown:
    case Key::kPageUp:
    case Key::kPageDown:
    case Key::kHome:
    case Key::kEnd:
      column = scrollingColumn(root_.get(), focused, clientSize_);
      break;
    default:
      return false;
  }
  if (column == nullptr) return false;
  // A page is the column's height less one line step, so a strip of the old view stays in sight.
  // It is never less than one step: a column two steps high or lower moves by exactly one.
  const int page = std::max(CScrollBarUI::kLineStep, column->pos().height() - CScrollBarUI::kLineStep);
  const int at = column->scrollPos();
  switch (event.key) {
    // The new position may be below 0 or past scrollRange here; this switch does not limit it.
    case Key::kUp: column->setScrollPos(at - CScrollBarUI::kLineStep); break;
    case Key::kDown: column->setScrollPos(at + CScrollBarUI::kLineStep); break;
    case Key::kPageUp: column->setScrollPos(at - page); break;
    case Key::kPageDown: column->setScrollPos(at + page); break;
    case Key::kHome: column->setScrollPos(0); break;
    case Key::kEnd: column->setScrollPos(column->scrollRange()); break;
    default: break;
  }
  // Used even when the column is already at its end, so the key does not fall through to the host.
  return true;
}

void CWindowUI::moveFocus(bool backwards) {
  layoutIfNeeded();
  const std::vector<CControlUI*> order = focusOrder(root_.get(), clientSize_);
  CControlUI* next = nextInFocusOrder(order, router_.focused(), backwards);
  // With no candidate the focus stays where it is. The second argument sets a move by Tab apart
  // from the program's own setFocus, which leaves it out.
  if (next != nullptr) router_.setFocus(next, true);
}

void CWindowUI::setKeyboardUsed(bool used) {
  if (keyboardUsed_ == used) return;
  keyboardUsed_ = used;
  invalidateFocusCue(router_.focused());
}

void CWindowUI::setAlwaysShowFocusCues(bool always) {
  if (alwaysShowFocusCues_ == always) return;
  alwaysShowFocusCues_ = always;
  invalidateFocusCue(router_.focused());
}

void CWindowUI::setWindowFocused(bool focused) {
  if (windowFocused_ == focused) return;
  windowFocused_ = focused;
  invalidateFocusCue(router_.focused());
  // focusMoved tells the host nothing while the window lacks the focus, so the current control,
  // possibly null, is announced on gaining it.
  if (focused && host_ != nullptr) host_->accessibleEvent(AccessibleEvent::kFocus, router_.focused());
}

CControlUI* CWindowUI::focusCueControl() const {
  CControlUI* focused = router_.focused();
  if (!windowFocused_ || !focusCuesShown() || focused == nullptr) return nullptr;
  // Asked again at each call, because a control may have stopped being able to take the focus
  // since it got it.
  return canTakeFocus(*focused, clientSize_) ? focused : nullptr;
}

Rect CWindowUI::focusCueArea(const CControlUI& control) const {
  // Three units on each side of the visible part: 10,10 to 50,30 gives 7,7 to 53,33.
  return viewArea(control, clientSize_).inView.inflate(kFocusCueGap + kFocusCueBand);
}

void CWindowUI::invalidateFocusCue(const CControlUI* control) {
  // A unit more: the band is at least a pixel however small the scale.
  if (control != nullptr) invalidate(focusCueArea(*control).inflate(1));
}

void CWindowUI::paintFocusCue(Surface& surface, const Rect& pixels, const CControlUI& control) const {
  const Rect inner = scale_.toDevice(viewArea(control, clientSize_).inView);
  if (inner.empty()) return;
  // Rounding at a small scale could give 0 and make a line vanish, hence the minimum of one pixel.
  const int gap = std::max(1, scale_.toDevice(kFocusCueGap));
  const int band = std::max(1, scale_.toDevice(kFocusCueBand));
  const Rect client = scale_.toDevice(Rect{0, 0, clientSize_.width, clientSize_.height});
  const Rect clip = pixels.intersect(client);
  // At the window's edge the cue comes inside, so that all of it shows.
  const Rect outer = inner.inflate(gap + band).intersect(client);
  const uint32_t color = attributes_.focusColor != 0 ? attributes_.focusColor : kDefaultFocusColor;
  // From the outside in, band then gap. At scale 1 a control at 0,0 to 40,20 has its outer edge
  // cut from -3,-3 to 0,0, so at the left the band takes x 0 and 1 and the white line x 2, over
  // the control itself.
  drawBorder(surface, clip, outer, {band, band, band, band}, color);
  drawBorder(surface, clip, outer.inflate(-band), {gap, gap, gap, gap}, kBackgroundColor);
}

void CWindowUI::reportAccessible(CControlUI& control, AccessibleEvent event) {
  if (event == AccessibleEvent::kReorder) {
    // Any number of reorders before the next placement become one event, which names no control.
    // This does not mark the layout dirty itself.
    reorderPending_ = true;
    return;
  }
  if (host_ != nullptr) host_->accessibleEvent(event, &control);
}

void CWindowUI::focusMoved(CControlUI* from, CControlUI* to) {
  // Both places are repainted, the old one to remove the cue; either control may be null.
  invalidateFocusCue(from);
  invalidateFocusCue(to);
  if (windowFocused_ && host_ != nullptr) host_->accessibleEvent(AccessibleEvent::kFocus, to);
}

FrameEdge CWindowUI::frameEdgeAt(Point point) const {
  const Rect& box = attributes_.sizebox;
  // A sizebox without any positive side means that the window has no resize borders.
  if (box.left <= 0 && box.top <= 0 && box.right <= 0 && box.bottom <= 0) return FrameEdge::kNone;
  if (!Rect{0, 0, clientSize_.width, clientSize_.height}.contains(point)) return FrameEdge::kNone;
  const bool left = point.x < box.left;
  const bool right = point.x >= clientSize_.width - box.right;
  const bool top = point.y < box.top;
  const bool bottom = point.y >= clientSize_.height - box.bottom;
  // Corners come from two borders meeting. With a sizebox of 4 on each side in a 400 by 300
  // window, 2,1 is the top left corner, 396,150 the right edge and 395,150 none. Where a tiny
  // window makes borders overlap, top wins over bottom and left over right.
  if (top) return left ? FrameEdge::kTopLeft : right ? FrameEdge::kTopRight : FrameEdge::kTop;
  if (bottom) return left ? FrameEdge::kBottomLeft : right ? FrameEdge::kBottomRight : FrameEdge::kBottom;
  if (left) return FrameEdge::kLeft;
  if (right) return FrameEdge::kRight;
  return FrameEdge::kNone;
}

bool CWindowUI::isCaptionAt(Point point) {
  const Rect& caption = attributes_.caption;
  // The right value is a distance from the client's right edge, the bottom one a y position: a
  // caption of 0,0,30,24 in a window 400 wide covers x 0 to 369 and y 0 to 23.
  if (point.x < caption.left || point.x >= clientSize_.width - caption.right ||
      point.y < caption.top || point.y >= caption.bottom) {
    return false;
  }
  const CControlUI* under = controlAt(point);
  return under == nullptr || !under->blocksCaption();
}

Cursor CWindowUI::cursorAt(Point point) {
  const CControlUI* under = controlAt(point);
  return under != nullptr && under->isEnabled() ? under->cursorAt(point) : Cursor::kArrow;
}

void CWindowUI::addNotifier(INotifyUI* receiver) {
  // A receiver added twice is kept once, so it gets each notification once.
  if (receiver != nullptr && std::find(receivers_.begin(), receivers_.end(), receiver) == receivers_.end()) {
    receivers_.push_back(receiver);
  }
}

void CWindowUI::removeNotifier(INotifyUI* receiver) {
  receivers_.erase(std::remove(receivers_.begin(), receivers_.end(), receiver), receivers_.end());
}

void CWindowUI::sendNotify(std::string_view type, CControlUI* sender) {
  // The type is copied, since the caller's view may be gone by the time the queue is sent.
  pending_.push_back({std::string(type), sender});
  if (handling_ == 0) dispatchNotifications();
}

void CWindowUI::dispatchNotifications() {
  const uint64_t generation = generation_;
  while (!pending_.empty() && generation == generation_) {
    const Pending next = pending_.front();
    // Taken off the queue before any receiver runs: a receiver that calls sendNotify starts a
    // nested dispatch, which would otherwise deliver this entry again.
    pending_.erase(pending_.begin());
    // A receiver may add or remove receivers.
    const std::vector<INotifyUI*> receivers = receivers_;
    for (INotifyUI* receiver : receivers) {
      if (generation != generation_) break;
      // Skips a receiver that an earlier one has just removed and that may no longer exist. One
      // added meanwhile is not in the copy and starts with the next notification.
      if (std::find(receivers_.begin(), receivers_.end(), receiver) == receivers_.end()) continue;
      receiver->notify({next.type, next.sender});
    }
  }
}

void CWindowUI::setMouseCapture(bool capture) {
  if (host_ != nullptr) host_->setMouseCapture(capture);
}

// Without a host the clipboard reads as empty and writing to it fails.
std::string CWindowUI::clipboardText() { return host_ != nullptr ? host_->clipboardText() : std::string(); }

bool CWindowUI::setClipboardText(std::string_view text) {
  return host_ != nullptr && host_->setClipboardText(text);
}
