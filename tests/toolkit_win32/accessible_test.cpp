// The client area's accessible object in a real window, asked as a screen
// reader asks it (AccessibleObjectFromWindow, in this process: Wine serves
// MSAA only within one): what it answers, what it does, and what it answers
// once the window has gone.
#include <gtest/gtest.h>

#include <oleacc.h>

#include <algorithm>
#include <string>

#include "base/win_handles.h"
#include "tests/toolkit_win32/fixture_window.h"
#include "tests/toolkit_win32/host_fixture.h"
#include "toolkit/win32/encoding.h"

namespace {

VARIANT child(LONG id) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = id;
  return v;
}

class Accessible : public ::testing::Test {
 protected:
  void SetUp() override {
    parkPointer();
    ASSERT_NE(window.createPopup(), nullptr);
    window.showWindow();
    window.ui().layoutIfNeeded();
    ASSERT_TRUE(pumpUntil([&] { return GetFocus() == window.hwnd(); }));
    IAccessible* raw = nullptr;
    ASSERT_EQ(AccessibleObjectFromWindow(window.hwnd(), static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                         reinterpret_cast<void**>(&raw)),
              S_OK);
    object = ScopedCom<IAccessible>(raw);
  }

  IAccessible& acc() { return *object.get(); }

  // The child whose name is `name`, 0 when there is none.
  LONG idOf(const std::string& name) {
    LONG count = 0;
    acc().get_accChildCount(&count);
    for (LONG id = 1; id <= count; ++id) {
      if (nameOf(id) == name) return id;
    }
    return 0;
  }
  std::string nameOf(LONG id) {
    BSTR text = nullptr;
    const HRESULT hr = acc().get_accName(child(id), &text);
    const std::string name = hr == S_OK ? toUtf8(text) : std::string();
    SysFreeString(text);
    return name;
  }
  LONG stateOf(LONG id) {
    VARIANT state;
    VariantInit(&state);
    acc().get_accState(child(id), &state);
    return state.lVal;
  }
  std::string valueOf(LONG id) {
    BSTR text = nullptr;
    acc().get_accValue(child(id), &text);
    const std::string value = text != nullptr ? toUtf8(text) : std::string("(none)");
    SysFreeString(text);
    return value;
  }

  FixtureWindow window{"fixture.xml"};
  ScopedCom<IAccessible> object;
};

TEST_F(Accessible, TheControlsInReadingOrderTheColumnsLinesOffScreenBelowItsView) {
  LONG count = 0;
  ASSERT_EQ(acc().get_accChildCount(&count), S_OK);
  // The band's four, the field (no name: no label names it), Report, the
  // column's twenty lines.
  ASSERT_EQ(count, 26);
  const char* first[] = {"Fixture", "OK", "Off", "Text", "", "Report", "Line 1 of the long column"};
  for (LONG id = 1; id <= 7; ++id) EXPECT_EQ(nameOf(id), first[id - 1]) << id;
  EXPECT_EQ(nameOf(26), "Line 20 of the long column");
  EXPECT_EQ(stateOf(3) & STATE_SYSTEM_UNAVAILABLE, STATE_SYSTEM_UNAVAILABLE);
  EXPECT_EQ(stateOf(7) & STATE_SYSTEM_OFFSCREEN, 0);
  EXPECT_EQ(stateOf(26) & STATE_SYSTEM_OFFSCREEN, STATE_SYSTEM_OFFSCREEN);
  // Simple elements: no object of their own; an id beyond them is refused.
  IDispatch* sub = nullptr;
  EXPECT_EQ(acc().get_accChild(child(2), &sub), S_FALSE);
  EXPECT_EQ(sub, nullptr);
  EXPECT_EQ(acc().get_accChild(child(27), &sub), E_INVALIDARG);
  BSTR name = nullptr;
  EXPECT_EQ(acc().get_accName(child(-3), &name), E_INVALIDARG);
  // The frame is the system's: its window object, whose child we are.
  IDispatch* parent = nullptr;
  ASSERT_EQ(acc().get_accParent(&parent), S_OK);
  ScopedCom<IDispatch> held(parent);
  EXPECT_NE(parent, nullptr);
}

TEST_F(Accessible, ActionsClickLaterFocusAndValueNow) {
  const LONG ok = idOf("OK");
  const LONG off = idOf("Off");
  const LONG report = idOf("Report");
  const LONG field = idOf("");
  ASSERT_TRUE(ok > 0 && off > 0 && report > 0 && field > 0);

  // The click comes from the window's messages, not inside the call.
  window.events.clear();
  EXPECT_EQ(acc().accDoDefaultAction(child(ok)), S_OK);
  EXPECT_EQ(std::count(window.events.begin(), window.events.end(), "click btn_ok"), 0);
  pumpMessages();
  EXPECT_EQ(std::count(window.events.begin(), window.events.end(), "click btn_ok"), 1);
  EXPECT_EQ(acc().accDoDefaultAction(child(off)), DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(acc().accDoDefaultAction(child(idOf("Fixture"))), DISP_E_MEMBERNOTFOUND);
  // A control that went before its click arrived is not clicked.
  EXPECT_EQ(acc().accDoDefaultAction(child(report)), S_OK);
  window.findControl("btn_report")->setVisible(false);
  pumpMessages();
  EXPECT_EQ(std::count(window.events.begin(), window.events.end(), "click btn_report"), 0);
  window.findControl("btn_report")->setVisible(true);

  EXPECT_EQ(acc().accSelect(SELFLAG_TAKEFOCUS, child(report)), S_OK);
  EXPECT_EQ(window.ui().focusedControl(), window.findControl("btn_report"));
  EXPECT_EQ(stateOf(report) & STATE_SYSTEM_FOCUSED, STATE_SYSTEM_FOCUSED);
  VARIANT focus;
  VariantInit(&focus);
  ASSERT_EQ(acc().get_accFocus(&focus), S_OK);
  EXPECT_EQ(focus.lVal, report);
  EXPECT_EQ(acc().accSelect(SELFLAG_TAKEFOCUS, child(off)), S_FALSE);
  EXPECT_EQ(acc().accSelect(SELFLAG_TAKESELECTION, child(report)), E_INVALIDARG);

  BSTR typed = SysAllocString(L"D:\\Apps \x4E2D");
  EXPECT_EQ(acc().put_accValue(child(field), typed), S_OK);
  EXPECT_EQ(window.findControl("edit")->text(), "D:\\Apps \xE4\xB8\xAD");
  EXPECT_EQ(valueOf(field), "D:\\Apps \xE4\xB8\xAD");
  EXPECT_EQ(acc().put_accValue(child(ok), typed), E_NOTIMPL);
  SysFreeString(typed);
  EXPECT_EQ(valueOf(ok), "(none)");
}

TEST_F(Accessible, WhereThingsAreOnTheScreenAndWhatIsThere) {
  const LONG ok = idOf("OK");
  LONG left = 0, top = 0, width = 0, height = 0;
  ASSERT_EQ(acc().accLocation(&left, &top, &width, &height, child(ok)), S_OK);
  const Rect units = window.findControl("btn_ok")->pos();
  POINT origin{0, 0};
  ClientToScreen(window.hwnd(), &origin);
  EXPECT_EQ(left, origin.x + units.left);
  EXPECT_EQ(top, origin.y + units.top);
  EXPECT_EQ(width, units.width());
  EXPECT_EQ(height, units.height());
  VARIANT hit;
  VariantInit(&hit);
  ASSERT_EQ(acc().accHitTest(left + width / 2, top + height / 2, &hit), S_OK);
  EXPECT_EQ(hit.lVal, ok);
  // The band's empty part: the window itself; outside it: nothing.
  ASSERT_EQ(acc().accHitTest(origin.x + 150, origin.y + 20, &hit), S_OK);
  EXPECT_EQ(hit.lVal, CHILDID_SELF);
  EXPECT_EQ(acc().accHitTest(origin.x - 5, origin.y - 5, &hit), S_FALSE);
  EXPECT_EQ(hit.vt, VT_EMPTY);
}

TEST_F(Accessible, AnObjectHeldPastItsWindowAnswersNothing) {
  DestroyWindow(window.hwnd());
  LONG count = 0;
  EXPECT_EQ(acc().get_accChildCount(&count), CO_E_OBJNOTCONNECTED);
  BSTR name = nullptr;
  EXPECT_EQ(acc().get_accName(child(1), &name), CO_E_OBJNOTCONNECTED);
  EXPECT_EQ(acc().accDoDefaultAction(child(1)), CO_E_OBJNOTCONNECTED);
}

}  // namespace
