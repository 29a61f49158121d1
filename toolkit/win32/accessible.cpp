/*
 * Answers MSAA calls about a window's client area by translating them into questions to CWindowUI
 * and its controls. A child id is a position, counted from 1, in the list accessibleControls()
 * returns, and 0 is the window itself. Calls that take a child id first turn it into a control
 * through resolve(), which also reports a window that has gone. The list is fetched anew for each
 * call, so an id holds only as long as the list stays the same. AccessibleClient owns one
 * reference to the COM object and cuts it off from the window before letting go, since clients may
 * keep it longer.
 */
#include "toolkit/win32/accessible.h"

#include <oleacc.h>
#include <oleauto.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "base/win_handles.h"
#include "toolkit/controls/control.h"
#include "toolkit/input/accessibility.h"
#include "toolkit/input/focus.h"
#include "toolkit/win32/encoding.h"
#include "toolkit/window.h"

namespace {

// kNone leaves the switch and is told as a plain client area.
LONG roleOf(AccessibleRole role) {
  switch (role) {
    case AccessibleRole::kPushButton: return ROLE_SYSTEM_PUSHBUTTON;
    case AccessibleRole::kLink: return ROLE_SYSTEM_LINK;
    case AccessibleRole::kCheckBox: return ROLE_SYSTEM_CHECKBUTTON;
    case AccessibleRole::kEditableText: return ROLE_SYSTEM_TEXT;
    case AccessibleRole::kStaticText: return ROLE_SYSTEM_STATICTEXT;
    case AccessibleRole::kProgressBar: return ROLE_SYSTEM_PROGRESSBAR;
    case AccessibleRole::kGraphic: return ROLE_SYSTEM_GRAPHIC;
    case AccessibleRole::kNone: break;
  }
  return ROLE_SYSTEM_CLIENT;
}

// What Windows' own controls of that role carry besides the common states.
LONG stateOf(const AccessibleInfo& info) {
  LONG state = 0;
  if (info.state.focused) state |= STATE_SYSTEM_FOCUSED;
  if (info.state.focusable) state |= STATE_SYSTEM_FOCUSABLE;
  if (info.state.unavailable) state |= STATE_SYSTEM_UNAVAILABLE;
  if (info.state.offscreen) state |= STATE_SYSTEM_OFFSCREEN;
  if (info.state.checked) state |= STATE_SYSTEM_CHECKED;
  // Role bits are added to the common ones: a focusable link with the focus gets 0x4 | 0x100000 |
  // 0x400000 = 0x500004.
  switch (info.role) {
    case AccessibleRole::kStaticText:
    case AccessibleRole::kGraphic:
    case AccessibleRole::kProgressBar: state |= STATE_SYSTEM_READONLY; break;
    case AccessibleRole::kLink: state |= STATE_SYSTEM_LINKED; break;
    default: break;
  }
  return state;
}

// Controls of other roles answer get_accValue with DISP_E_MEMBERNOTFOUND.
bool hasValue(AccessibleRole role) {
  return role == AccessibleRole::kEditableText || role == AccessibleRole::kProgressBar;
}

// A text as the caller's BSTR; S_FALSE and null for an empty one.
HRESULT textResult(const std::string& text, BSTR* out) {
  *out = nullptr;
  if (text.empty()) return S_FALSE;
  *out = SysAllocString(utf8ToWide(text).c_str());
  // Empty text was answered above, so null here can only mean that the allocation failed. The
  // caller frees the string.
  return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

// CHILDID_SELF is 0, so an id of 0 names the window itself.
void setChild(VARIANT* out, LONG id) {
  VariantInit(out);
  out->vt = VT_I4;
  out->lVal = id;
}

}  // namespace

// COM interfaces have no virtual destructor: Release deletes the object as
// what it is.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class AccessibleClient::Object final : public IAccessible {
 public:
  // Neither the window nor `ui` is owned; disconnect() must be called before `ui` is destroyed.
  Object(HWND window, CWindowUI& ui) : window_(window), ui_(&ui) {}

  // Only the link to the window is cut. The object stays alive while references remain, and
  // methods that need the window then return CO_E_OBJNOTCONNECTED.
  void disconnect() { ui_ = nullptr; }

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(riid, __uuidof(IUnknown)) || IsEqualIID(riid, __uuidof(IDispatch)) ||
        IsEqualIID(riid, __uuidof(IAccessible))) {
      *out = static_cast<IAccessible*>(this);
      // The pointer handed out carries a reference, which the caller must release.
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is kept in a local because the members are gone once the object has deleted
    // itself.
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

  // IDispatch: clients of MSAA call the interface directly.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    // No type information is offered, which agrees with the E_NOTIMPL answers of the other
    // IDispatch methods.
    if (count == nullptr) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }

  // IAccessible
  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
    if (parent == nullptr) return E_POINTER;
    *parent = nullptr;
    if (ui_ == nullptr) return CO_E_OBJNOTCONNECTED;
    // The parent of the client area is the system's own object for the same window, which covers
    // the window as a whole.
    return AccessibleObjectFromWindow(window_, static_cast<DWORD>(OBJID_WINDOW), __uuidof(IDispatch),
                                      reinterpret_cast<void**>(parent));
  }
  HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* count) override {
    if (count == nullptr) return E_POINTER;
    *count = 0;
    if (ui_ == nullptr) return CO_E_OBJNOTCONNECTED;
    *count = static_cast<LONG>(accessibleControls(*ui_).size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    CControlUI* control = nullptr;
    const HRESULT found = resolve(child, control);
    // A valid child gives S_FALSE and a null object, which tells the client to keep using this
    // object with the child's id. The window's own id is no child and is refused.
    if (found != S_OK) return found;
    // Simple elements: the caller asks this object about them.
    return control != nullptr ? S_FALSE : E_INVALIDARG;
  }
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
    if (name == nullptr) return E_POINTER;
    *name = nullptr;
    CControlUI* control = nullptr;
    const HRESULT found = resolve(child, control);
    if (found != S_OK) return found;
    if (control != nullptr) return textResult(control->accessibleName(), name);
    // For the window itself the name set on the UI comes first, and the title bar's text is used
    // only when that is empty.
    if (!ui_->accessibleName().empty()) return textResult(ui_->accessibleName(), name);
    // Room for 255 characters and the terminator; a longer title is cut. The zeroed buffer leaves
    // an empty name if no title can be read.
    wchar_t title[256] = {};
    GetWindowTextW(window_, title, 256);
    return textResult(toUtf8(title), name);
  }
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
    if (value == nullptr) return E_POINTER;
    *value = nullptr;
    CControlUI* control = nullptr;
    const HRESULT found = resolve(child, control);
    if (found != S_OK) return found;
    // The window itself has no value either.
    if (control == nullptr || !hasValue(control->accessibleRole())) return DISP_E_MEMBERNOTFOUND;
    // An empty field has a value all the same: the empty text.
    *value = SysAllocString(utf8ToWide(control->accessibleValue()).c_str());
    return *value != nullptr ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* out) override { return none(child, out); }
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
    if (role == nullptr) return E_POINTER;
    VariantInit(role);
    CControlUI* control = nullptr;
    const HRESULT found = resolve(child, control);
    if (found != S_OK) return found;
    role->vt = VT_I4;
    // A null control after a successful resolve() means the window itself.
    if (control != nullptr) {
      role->lVal = roleOf(control->accessibleRole());
    } else {
      role->lVal = ui_->isAccessibleDialog() ? ROLE_SYSTEM_DIALOG : ROLE_SYSTEM_CLIENT;
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
    if (state == nullptr) return E_POINTER;
    VariantInit(state);
    CControlUI* control = nullptr;
    const HRESULT found = resolve(child, control);
    if (found != S_OK) return found;
    state->vt = VT_I4;
    if (control != nullptr) {
      state->lVal = stateOf(describeControl(*ui_, *control));
    } else {
      LONG own = STATE_SYSTEM_FOCUSABLE;
      if (!IsWindowVisible(window_)) own |= STATE_SYSTEM_INVISIBLE;
      // The window claims the focus only when no listed child has it, so that the two are not both
      // reported as focused.
      if (GetFocus() == window_ && accessibleChildId(*ui_, ui_->focusedControl()) == 0) {
        own |= STATE_SYSTEM_FOCUSED;
      }
      state->lVal = own;
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* out) override { return none(child, out); }
  // There are no help topics, but a bad child id or a window that has gone is still reported as
  // such.
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, LONG* topic) override {
    if (file == nullptr || topic == nullptr) return E_POINTER;
    *file = nullptr;
    *topic = 0;
    CControlUI* control = nullptr;
    const HRESULT found = resolve(child, control);
    return found != S_OK ? found : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* out) override { return none(child, out); }
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override {
    if (focus == nullptr) return E_POINTER;
    VariantInit(focus);
    if (ui_ == nullptr) return CO_E_OBJNOTCONNECTED;
    // The focus is elsewhere in the system, whatever control the UI remembers as focused.
    if (GetFocus() != window_) return S_FALSE;
    // When the focused control is not in the list the id is 0, which names the window.
    setChild(focus, accessibleChildId(*ui_, ui_->focusedControl()));
    return S_OK;
  }
  // Selection is not offered: a connected window answers that nothing is selected.
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override {
    if (selection == nullptr) return E_POINTER;
    VariantInit(selection);
    return ui_ == nullptr ? CO_E_OBJNOTCONNECTED : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
    if (action == nullptr) return E_POINTER;
    *action = nullptr;
    CControlUI* control = nullptr;
    const HRESULT found = resolve(child, control);
    if (found != S_OK) return found;
    if (control == nullptr) return S_FALSE;
    // A control without a default action has an empty text here, which becomes S_FALSE.
    return textResult(describeControl(*ui_, *control).defaultAction, action);
  }
  HRESULT STDMETHODCALLTYPE accSelect(LONG flags, VARIANT child) override {
    CControlUI* control = nullptr;
    const HRESULT found = resolve(child, control);
    if (found != S_OK) return found;
    // Taking the focus is the only selection offered; that flag combined with others is refused
    // too.
    if (flags != SELFLAG_TAKEFOCUS) return E_INVALIDARG;
    // Checked before any focus moves, so a refusal leaves the focus where it was.
    if (control != nullptr && !canTakeFocus(*control, ui_->clientSize())) return S_FALSE;
    // Two focuses are involved: the system's, which goes to the window, and the UI's own, which
    // goes to the control. Asking for the window itself moves only the first.
    if (GetFocus() != window_) SetFocus(window_);
    if (control != nullptr) ui_->setFocus(control);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE accLocation(LONG* left, LONG* top, LONG* width, LONG* height, VARIANT child) override {
    if (left == nullptr || top == nullptr || width == nullptr || height == nullptr) return E_POINTER;
    *left = *top = *width = *height = 0;
    CControlUI* control = nullptr;
    const HRESULT found = resolve(child, control);
    if (found != S_OK) return found;
    RECT client{};
    GetClientRect(window_, &client);
    // The window itself covers its whole client area, already in pixels; a control's position is
    // in layout units and has to be scaled.
    Rect pixels{0, 0, client.right, client.bottom};
    if (control != nullptr) pixels = ui_->scale().toDevice(control->pos());
    // Only the corner is converted to screen coordinates, as MSAA wants a width and height and not
    // a second corner. With the client area at (300, 200), a control at pixel (10, 20) is reported
    // at (310, 220).
    POINT origin{pixels.left, pixels.top};
    ClientToScreen(window_, &origin);
    *left = origin.x;
    *top = origin.y;
    *width = pixels.width();
    *height = pixels.height();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE accNavigate(LONG direction, VARIANT start, VARIANT* end) override {
    if (end == nullptr) return E_POINTER;
    VariantInit(end);
    CControlUI* control = nullptr;
    const HRESULT found = resolve(start, control);
    if (found != S_OK) return found;
    const LONG count = static_cast<LONG>(accessibleControls(*ui_).size());
    // resolve() also accepts VT_EMPTY for the window, and in that case lVal must not be read.
    const LONG from = start.vt == VT_I4 ? start.lVal : CHILDID_SELF;
    // Zero stands for nowhere to go. Children have no children of their own, so first and last
    // child lead somewhere only from the window. Of 3 children, next from 3 gives 4 and previous
    // from 1 gives 0, and both end as S_FALSE below; so does the last child of a window without
    // any.
    LONG to = 0;
    switch (direction) {
      case NAVDIR_FIRSTCHILD: to = from == CHILDID_SELF ? 1 : 0; break;
      case NAVDIR_LASTCHILD: to = from == CHILDID_SELF ? count : 0; break;
      case NAVDIR_NEXT:
      case NAVDIR_DOWN:
      case NAVDIR_RIGHT: to = from == CHILDID_SELF ? 0 : from + 1; break;
      case NAVDIR_PREVIOUS:
      case NAVDIR_UP:
      case NAVDIR_LEFT: to = from == CHILDID_SELF ? 0 : from - 1; break;
      default: return E_INVALIDARG;
    }
    // Beyond the children, or the window's siblings: the system's object
    // for the window answers those.
    if (to < 1 || to > count) return S_FALSE;
    setChild(end, to);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE accHitTest(LONG x, LONG y, VARIANT* hit) override {
    if (hit == nullptr) return E_POINTER;
    VariantInit(hit);
    if (ui_ == nullptr) return CO_E_OBJNOTCONNECTED;
    POINT at{x, y};
    ScreenToClient(window_, &at);
    RECT client{};
    GetClientRect(window_, &client);
    // The right and bottom edges lie outside: in a client area 400 pixels wide, x = 399 is a hit
    // and x = 400 is not.
    if (at.x < 0 || at.y < 0 || at.x >= client.right || at.y >= client.bottom) return S_FALSE;
    // Controls are laid out in units, so the point is converted once here and not each control's
    // rectangle.
    const Point point = ui_->scale().toUnits(Point{at.x, at.y});
    // The smallest control told of that the point is over: the labels on
    // a picture, not the picture.
    const std::vector<CControlUI*> told = accessibleControls(*ui_);
    // CHILDID_SELF doubles as "none found yet", and it is the right answer when the point is over
    // no listed control.
    LONG best = CHILDID_SELF;
    int64_t bestArea = 0;
    for (size_t i = 0; i < told.size(); ++i) {
      // Only the part in view counts, so a control cannot be hit where it is scrolled away or cut
      // off.
      const Rect seen = viewArea(*told[i], ui_->clientSize()).inView;
      if (!seen.contains(point)) continue;
      const int64_t area = int64_t{seen.width()} * seen.height();
      // A label of 100 by 20 (2000) beats the picture of 400 by 300 (120000) beneath it. Of two
      // equal areas the earlier in the list stays.
      if (best == CHILDID_SELF || area < bestArea) {
        best = static_cast<LONG>(i + 1);
        bestArea = area;
      }
    }
    setChild(hit, best);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
    CControlUI* control = nullptr;
    const HRESULT found = resolve(child, control);
    if (found != S_OK) return found;
    if (control == nullptr || describeControl(*ui_, *control).defaultAction.empty()) return DISP_E_MEMBERNOTFOUND;
    // S_OK means that the action was posted, not that it has run. The pointer travels as a plain
    // number, which runAccessibleAction() looks up again on arrival because the control may be
    // gone by then.
    if (!PostMessageW(window_, kAccessibleActionMessage, 0, reinterpret_cast<LPARAM>(control))) {
      return HRESULT_FROM_WIN32(GetLastError());
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override {
    CControlUI* control = nullptr;
    const HRESULT found = resolve(child, control);
    if (found != S_OK) return found;
    // A progress bar's value can be read but not set.
    if (control == nullptr || control->accessibleRole() != AccessibleRole::kEditableText) return E_NOTIMPL;
    if (!control->isEnabled()) return E_ACCESSDENIED;
    // The length comes from the BSTR itself, so a null character inside the text does not cut it
    // short. A null BSTR counts as empty text and clears the field.
    control->setText(toUtf8(value != nullptr ? std::wstring_view(value, SysStringLen(value)) : L""));
    return S_OK;
  }

 private:
  // Private, so that code outside cannot delete the object past its reference count; Release()
  // does it.
  ~Object() = default;

  // The control `child` names: null for the window itself. E_INVALIDARG for
  // an id that names nothing, CO_E_OBJNOTCONNECTED once the window has gone.
  HRESULT resolve(const VARIANT& child, CControlUI*& control) {
    // Set before any check, so a failure or the window itself leaves the caller with null and not
    // an old pointer.
    control = nullptr;
    if (ui_ == nullptr) return CO_E_OBJNOTCONNECTED;
    if (child.vt == VT_EMPTY) return S_OK;
    if (child.vt != VT_I4) return E_INVALIDARG;
    if (child.lVal == CHILDID_SELF) return S_OK;
    // With 5 controls listed, ids 1 to 5 map to indexes 0 to 4, while 6 and -1 are refused. The
    // pointer is meant for the current call only and is not stored.
    const std::vector<CControlUI*> told = accessibleControls(*ui_);
    if (child.lVal < 1 || static_cast<size_t>(child.lVal) > told.size()) return E_INVALIDARG;
    control = told[static_cast<size_t>(child.lVal) - 1];
    return S_OK;
  }

  // The shared answer for text properties that are not offered: S_FALSE and null for a valid
  // child, and the error from resolve() otherwise.
  HRESULT none(const VARIANT& child, BSTR* out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    CControlUI* control = nullptr;
    const HRESULT found = resolve(child, control);
    return found != S_OK ? found : S_FALSE;
  }

  HWND window_;
  // Null once disconnected; check it, directly or through resolve(), before every use.
  CWindowUI* ui_;
  // Starts at 1 for the reference that AccessibleClient holds and gives up in its disconnect().
  std::atomic<ULONG> references_{1};
};
#pragma GCC diagnostic pop

// `window` and `ui` count only when the object is made; later calls reuse that object until
// disconnect(). LresultFromObject takes the references it needs, so ours stays with object_.
LRESULT AccessibleClient::answer(HWND window, CWindowUI& ui, WPARAM flags) {
  if (object_ == nullptr) object_ = new Object(window, ui);
  // The interface's id is named through __uuidof: oleacc's import library
  // and uuid's both define the IID_ constant.
  return LresultFromObject(__uuidof(IAccessible), flags, static_cast<IAccessible*>(object_));
}

// The order matters: the link to the window is cut first, so a client that still holds the object
// cannot reach the UI, and our reference goes last because releasing it may delete the object. A
// second call does nothing, so the destructor may follow an explicit call.
void AccessibleClient::disconnect() {
  if (object_ == nullptr) return;
  object_->disconnect();
  // Remote clients' stubs go; a client in this process keeps its own
  // reference to an object that answers nothing.
  CoDisconnectObject(static_cast<IAccessible*>(object_), 0);
  object_->Release();
  object_ = nullptr;
}

// Ids of 0 and below all become CHILDID_SELF.
LONG accessibleChildOf(CWindowUI& ui, const CControlUI* control) {
  const int id = accessibleChildId(ui, control);
  return id > 0 ? id : CHILDID_SELF;
}

// `control` may be the address of a control destroyed since the message was posted, so it is only
// compared with the listed controls and never followed. Without a match nothing runs.
bool runAccessibleAction(CWindowUI& ui, LPARAM control) {
  for (CControlUI* told : accessibleControls(ui)) {
    if (reinterpret_cast<LPARAM>(told) == control) return doDefaultAction(*told);
  }
  return false;
}
