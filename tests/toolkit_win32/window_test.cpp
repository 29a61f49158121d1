// Native windows from layouts: creation, the Window attributes, the
// message loop, painting, and what a window leaves behind when it goes.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/win_handles.h"
#include "tests/toolkit_win32/fixture_window.h"
#include "tests/toolkit_win32/host_fixture.h"
#include "toolkit/controls/label.h"
#include "toolkit/controls/rich_edit.h"
#include "toolkit/win32/message_loop.h"
#include "toolkit/win32/offscreen.h"

namespace {

Size clientSize(HWND window) {
  RECT client{};
  GetClientRect(window, &client);
  // A client rectangle starts at 0,0, so its right and bottom are the width and height. If the
  // call fails, the zeroed RECT gives 0 x 0.
  return {client.right, client.bottom};
}

LRESULT hitTest(HWND window, Point client) {
  POINT screen{client.x, client.y};
  // WM_NCHITTEST carries screen coordinates, while the cases are written in client ones.
  ClientToScreen(window, &screen);
  return SendMessageA(window, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y));
}

RECT workArea(HWND window) {
  MONITORINFO monitor{};
  // GetMonitorInfo fails unless the size is filled in first.
  monitor.cbSize = sizeof(monitor);
  GetMonitorInfoA(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
  return monitor.rcWork;
}

TEST(WindowCreation, TheLayoutMakesAFramelessWindowOfItsSize) {
  FixtureWindow window("fixture.xml");
  const HWND hwnd = window.createPopup();
  ASSERT_NE(hwnd, nullptr) << ::testing::PrintToString(window.events);
  const LONG_PTR style = GetWindowLongPtrA(hwnd, GWL_STYLE);
  // WS_CAPTION is made of two style bits, so zero means that neither a border nor a dialog frame
  // is there.
  EXPECT_EQ(style & WS_CAPTION, 0);
  EXPECT_EQ(style & (WS_CLIPCHILDREN | WS_CLIPSIBLINGS), WS_CLIPCHILDREN | WS_CLIPSIBLINGS);
  EXPECT_EQ(clientSize(hwnd), (Size{420, 330}));
  RECT outer{};
  GetWindowRect(hwnd, &outer);
  // The outer size equals the client size checked above, so no pixel goes to a system frame.
  EXPECT_EQ(outer.right - outer.left, 420);
  EXPECT_EQ(outer.bottom - outer.top, 330);
  // Initialised once the layout is built, before anything else reached it.
  ASSERT_FALSE(window.events.empty());
  EXPECT_EQ(window.events.front(), "init 420x330 built");
  EXPECT_TRUE(Skin::process().archive().isOpen());
  EXPECT_EQ(CWindowWnd::fromHandle(hwnd), &window);
  // A window that is not the toolkit's must give null instead of a wrong object.
  EXPECT_EQ(CWindowWnd::fromHandle(GetDesktopWindow()), nullptr);
}

TEST(WindowCreation, LaterWindowsBuildFromTheRegisteredSkin) {
  FixtureWindow first("fixture.xml");
  // This window has to come first: the second one names no skin source of its own and asks for the
  // registered one.
  ASSERT_NE(first.createPopup(), nullptr);
  // Layout names are matched without regard to case.
  FixtureWindow second("SECOND.XML", ResourceType::kRegisteredSkin);
  const HWND hwnd = second.createPopup("second");
  ASSERT_NE(hwnd, nullptr) << ::testing::PrintToString(second.events);
  EXPECT_EQ(clientSize(hwnd), (Size{200, 120}));
  EXPECT_NE(second.findControl("message"), nullptr);
  // Names are looked up within one window, so the second layout's control must not turn up in the
  // first.
  EXPECT_EQ(first.findControl("message"), nullptr);
}

TEST(WindowCreation, TheWindowsOwnFactoryMakesWhatTheToolkitDoesNotKnow) {
  FixtureWindow window("custom.xml");
  ASSERT_NE(window.createPopup(), nullptr);
  window.ui().layoutIfNeeded();
  const CControlUI* gauge = window.findControl("gauge");
  ASSERT_NE(gauge, nullptr);
  EXPECT_EQ(gauge->pos(), (Rect{0, 0, 40, 80}));
  // The neighbour starts where the 40 wide gauge ends, so a control from the window's factory
  // takes its place in the layout like the others.
  EXPECT_EQ(window.findControl("after")->pos().left, 40);
}

TEST(WindowPlacement, CentredOnTheWorkAreaOfItsMonitor) {
  FixtureWindow window("fixture.xml");
  const HWND hwnd = window.createPopup();
  ASSERT_NE(hwnd, nullptr) << ::testing::PrintToString(window.events);
  window.centerWindow();
  RECT placed{};
  GetWindowRect(hwnd, &placed);
  const RECT work = workArea(hwnd);
  // Both margins must agree, give or take the odd pixel: 711 spare pixels split into 355 and 356.
  EXPECT_NEAR(placed.left - work.left, work.right - placed.right, 1);
  EXPECT_NEAR(placed.top - work.top, work.bottom - placed.bottom, 1);
  window.showWindow();
  EXPECT_TRUE(IsWindowVisible(hwnd));
  window.showWindow(false);
  EXPECT_FALSE(IsWindowVisible(hwnd));
}

TEST(WindowAttributes, CaptionAndResizeBordersAnswerTheHitTest) {
  // The far borders are measured from the far edges: in a 200 x 150 window the right one starts at
  // 194 and the bottom one at 143. At 0,0 two borders meet and give the corner, and at 100,20 the
  // point is below the 5 pixel top border but still within the 30 pixel caption. The caption's
  // lower edge is exclusive, so 150,40 in fixture.xml is client area. The disabled button at
  // 330,20 still blocks the caption.
  const struct {
    const char* layout;
    Point at;
    LRESULT expected;
  } cases[] = {
      // fixture.xml: caption 0,0,0,40; no resize borders. The band holds a
      // Label (0..100), an empty Control (100..240), Buttons (240..360,
      // the second disabled) and a Text (360..420).
      {"fixture.xml", {20, 20}, HTCAPTION},
      {"fixture.xml", {150, 20}, HTCAPTION},
      {"fixture.xml", {0, 0}, HTCAPTION},
      {"fixture.xml", {270, 20}, HTCLIENT},
      {"fixture.xml", {330, 20}, HTCLIENT},
      {"fixture.xml", {390, 20}, HTCLIENT},
      {"fixture.xml", {150, 40}, HTCLIENT},
      {"fixture.xml", {419, 329}, HTCLIENT},
      // sizable.xml: 200 x 150, sizebox 4,5,6,7, caption 0,0,0,30.
      {"sizable.xml", {1, 60}, HTLEFT},
      {"sizable.xml", {195, 60}, HTRIGHT},
      {"sizable.xml", {100, 4}, HTTOP},
      {"sizable.xml", {100, 144}, HTBOTTOM},
      {"sizable.xml", {0, 0}, HTTOPLEFT},
      {"sizable.xml", {199, 0}, HTTOPRIGHT},
      {"sizable.xml", {0, 149}, HTBOTTOMLEFT},
      {"sizable.xml", {199, 149}, HTBOTTOMRIGHT},
      {"sizable.xml", {100, 20}, HTCAPTION},
      {"sizable.xml", {100, 100}, HTCLIENT},
  };
  for (const auto& c : cases) {
    FixtureWindow window(c.layout);
    const HWND hwnd = window.createPopup();
    ASSERT_NE(hwnd, nullptr) << ::testing::PrintToString(window.events);
    // Away from the screen's origin, client and screen coordinates differ: client 1,60 becomes
    // 38,101. A handler that forgot to convert would give itself away. The zero size is ignored
    // because of SWP_NOSIZE.
    SetWindowPos(hwnd, nullptr, 37, 41, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    EXPECT_EQ(hitTest(hwnd, c.at), c.expected) << c.layout << " at " << c.at.x << "," << c.at.y;
  }
}

TEST(WindowAttributes, MininfoLimitsResizingAndTheWorkAreaIsTheLargest) {
  const struct {
    const char* layout;
    Size least;
  } cases[] = {{"fixture.xml", {300, 200}}, {"sizable.xml", {120, 90}}};
  for (const auto& c : cases) {
    FixtureWindow window(c.layout);
    const HWND hwnd = window.createPopup();
    ASSERT_NE(hwnd, nullptr) << ::testing::PrintToString(window.events);
    MINMAXINFO info{};
    // Larger than a work area is likely to be, so the values checked below can only be there if
    // the window wrote them.
    info.ptMaxTrackSize = {100000, 100000};
    SendMessageA(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.ptMinTrackSize.x, c.least.width) << c.layout;
    EXPECT_EQ(info.ptMinTrackSize.y, c.least.height) << c.layout;
    // fixture.xml's maxinfo 500,400 is kept, not applied.
    const RECT work = workArea(hwnd);
    EXPECT_EQ(info.ptMaxTrackSize.x, work.right - work.left) << c.layout;
    EXPECT_EQ(info.ptMaxTrackSize.y, work.bottom - work.top) << c.layout;
    EXPECT_EQ(info.ptMaxSize.x, work.right - work.left) << c.layout;
  }
}

// Runs the toolkit's loop over what is queued, then ends it.
int runQueued() {
  // WM_QUIT is handed out only when no posted message is left, so whatever was queued before runs
  // first. The 9 is the exit code, which the loop returns.
  PostQuitMessage(9);
  return runMessageLoop();
}

TEST(MessageLoop, EscapeAndEnterGoToTheDefaultKeyResponseFirst) {
  // A handled Escape stops at the default key response, an unhandled one goes on to the window as
  // a key. Enter goes on even with escapeHandled set, and a plain letter skips the default key
  // response.
  const struct {
    WPARAM key;
    bool escapeHandled;
    std::vector<std::string> events;
  } cases[] = {
      {VK_ESCAPE, true, {"defaultkey 27"}},
      {VK_ESCAPE, false, {"defaultkey 27", "keydown 27"}},
      {VK_RETURN, true, {"defaultkey 13", "keydown 13"}},
      {'A', true, {"keydown 65"}},
  };
  for (const auto& c : cases) {
    FixtureWindow window("fixture.xml");
    ASSERT_NE(window.createPopup(), nullptr);
    window.escapeHandled = c.escapeHandled;
    // Drops what creation recorded, so that the comparison below sees only the key.
    window.events.clear();
    // Posted, not sent: a sent message goes straight to the window and would miss the loop, which
    // is what offers the key to the default response.
    window.postMessage(WM_KEYDOWN, c.key, 1);
    EXPECT_EQ(runQueued(), 9);
    EXPECT_EQ(window.events, c.events) << c.key;
  }
}

TEST(MessageLoop, CustomMessagesAndTimersReachTheWindow) {
  FixtureWindow window("fixture.xml");
  ASSERT_NE(window.createPopup(), nullptr);
  EXPECT_EQ(window.sendMessage(kFixtureCustomMessage), 42);
  EXPECT_EQ(window.events.back(), "custom " + std::to_string(kFixtureCustomMessage));
  ASSERT_TRUE(window.setTimer(7, 10));
  // The timer needs the loop to run, so messages are pumped until it fires. The custom event
  // recorded above means that back() has something to return.
  EXPECT_TRUE(pumpUntil([&] { return window.events.back() == "timer 7"; }));
  window.killTimer(7);
}

TEST(MessageLoop, TheNotifyPumpRoutesByType) {
  FixtureWindow window("fixture.xml");
  ASSERT_NE(window.createPopup(), nullptr);
  std::vector<std::string> seen;
  window.setNotifyHandler(kClickNotification, [&](const Notification& n) { seen.push_back(n.sender->name()); });
  window.ui().sendNotify("click", window.findControl("btn_ok"));
  window.ui().sendNotify("selectchanged", window.findControl("btn_ok"));
  // A null handler removes the earlier one, so the click from btn_report must leave no trace. The
  // "selectchanged" before it has another type and must not reach the click handler either.
  window.setNotifyHandler(kClickNotification, nullptr);
  window.ui().sendNotify("click", window.findControl("btn_report"));
  EXPECT_EQ(seen, std::vector<std::string>{"btn_ok"});
}

TEST(Lifetime, AWindowThatDeletesItselfWaitsUntilItsHandlersReturn) {
  // A click handler destroys the window at once; the object frees itself
  // in its final message, which must come after the handler and the
  // toolkit code below it have returned.
  std::vector<std::string> seen;
  auto* window = new FixtureWindow("fixture.xml");
  window->deleteOnFinal = true;
  // The events are collected outside the window, because its own list is gone by the time they are
  // compared.
  window->onEvent = [&](const std::string& event) { seen.push_back(event); };
  const HWND hwnd = window->createPopup();
  ASSERT_NE(hwnd, nullptr);
  // The handle is captured by value and used for every later step; the pointer must not be touched
  // once the release has been sent.
  window->setNotifyHandler(kClickNotification, [&, hwnd](const Notification&) {
    DestroyWindow(hwnd);
    seen.push_back("destroyed");
  });
  window->ui().layoutIfNeeded();
  const CControlUI* ok = window->findControl("btn_ok");
  const LPARAM at = MAKELPARAM(ok->pos().left + 5, ok->pos().top + 5);
  SendMessageA(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
  // The button sends its click on the release, so the handler, the destruction and the object's
  // end all happen inside this call.
  SendMessageA(hwnd, WM_LBUTTONUP, 0, at);
  EXPECT_FALSE(IsWindow(hwnd));
  // "destroyed" before "final" is the point: DestroyWindow returned to the handler while the
  // object was still alive.
  EXPECT_EQ(seen, (std::vector<std::string>{"init 420x330 built", "click btn_ok", "destroyed", "final"}));
}

TEST(WindowPainting, TheWindowShowsWhatTheOffscreenRenderingShows) {
  parkPointer();
  FixtureWindow window("fixture.xml");
  const HWND hwnd = window.createPopup();
  ASSERT_NE(hwnd, nullptr) << ::testing::PrintToString(window.events);
  window.centerWindow();
  window.showWindow();
  // Paints at once instead of waiting for WM_PAINT to come up in the queue.
  UpdateWindow(hwnd);
  pumpMessages();
  const Bitmap shown = captureClient(hwnd);
  const RenderedLayout rendered = renderLayout(Skin::process(), "fixture.xml");
  ASSERT_TRUE(rendered.loaded);
  ASSERT_EQ(shown.width(), rendered.pixels.width());
  // The sizes must match before the loops, since both bitmaps are read at the same coordinates.
  ASSERT_EQ(shown.height(), rendered.pixels.height());
  int differing = 0;
  for (int y = 0; y < shown.height(); ++y) {
    // Each comparison adds 0 or 1, so a failure reports how many pixels differ instead of one
    // message per pixel.
    for (int x = 0; x < shown.width(); ++x) differing += shown.pixel(x, y) != rendered.pixels.pixel(x, y);
  }
  EXPECT_EQ(differing, 0);
}

TEST(WindowPainting, AChangeRepaintsOnlyWhatChanged) {
  FixtureWindow window("fixture.xml");
  const HWND hwnd = window.createPopup();
  ASSERT_NE(hwnd, nullptr) << ::testing::PrintToString(window.events);
  window.showWindow();
  UpdateWindow(hwnd);
  RECT pending{};
  // Nothing may be pending at the start, or the next update rectangle would include older areas.
  ASSERT_FALSE(GetUpdateRect(hwnd, &pending, FALSE));

  CControlUI* title = window.findControl("title");
  title->setText("Renamed");
  ASSERT_TRUE(GetUpdateRect(hwnd, &pending, FALSE));
  // setText() invalidates just the control's own rectangle.
  EXPECT_EQ((Rect{pending.left, pending.top, pending.right, pending.bottom}), title->pos());
  // Painting clears the pending area, so the next check again starts from nothing.
  UpdateWindow(hwnd);

  // Hiding a control moves others: the whole window.
  window.findControl("note")->setVisible(false);
  // setVisible() asks for a new layout instead of invalidating one rectangle.
  ASSERT_TRUE(GetUpdateRect(hwnd, &pending, FALSE));
  EXPECT_EQ((Rect{pending.left, pending.top, pending.right, pending.bottom}), (Rect{0, 0, 420, 330}));
}

TEST(Lifetime, OpeningAndClosingManyTimesLeaksNoGdiObjectsAndNoMemory) {
  parkPointer();
  // An ASSERT in here leaves only the lambda; the loops that call it go on to the next round.
  const auto cycle = [](int i) {
    auto window = std::make_unique<FixtureWindow>("fixture.xml");
    const HWND hwnd = window->createPopup();
    ASSERT_NE(hwnd, nullptr) << ::testing::PrintToString(window->events);
    window->showWindow();
    // Paint, type into the field, paint again.
    UpdateWindow(hwnd);
    auto* edit = window->ui().findControlAs<CRichEditUI>("edit");
    window->ui().handleEvent(InputEvent::mouse(InputEvent::kMouseDown, {50, 55}));
    // The click gives the field the focus, without which the character sent next would not reach
    // it.
    window->ui().handleEvent(InputEvent::mouse(InputEvent::kMouseUp, {50, 55}));
    SendMessageA(hwnd, WM_CHAR, 'k', 1);
    ASSERT_EQ(edit->text(), "k");
    UpdateWindow(hwnd);
    // Half of them go with their object, half through the system.
    if (i % 2 == 0) {
      // In the even rounds the window goes before its object; in the odd ones reset() has to take
      // the window down itself.
      DestroyWindow(hwnd);
      EXPECT_EQ(window->events.back(), "final");
    }
    window.reset();
    EXPECT_FALSE(IsWindow(hwnd));
    // Clears out messages left in the queue before the next round or the next count.
    pumpMessages();
  };
  // Warm-up rounds, so that things set up once on first use are already there when the counts are
  // taken.
  for (int i = 0; i < 6; ++i) cycle(i);
  // The counts see what they are meant to see.
  {
    const size_t gdi = liveGdiObjects();
    const size_t heap = liveHeapBytes();
    ScopedBrush brush(CreateSolidBrush(RGB(1, 2, 3)));
    const std::vector<char> block(256 * 1024, 'x');
    // One brush must show as exactly one object, and the 256 KB block as at least its size;
    // otherwise the comparison at the end would prove nothing.
    EXPECT_EQ(liveGdiObjects(), gdi + 1);
    EXPECT_GE(liveHeapBytes(), heap + block.size());
  }
  const size_t gdiBefore = liveGdiObjects();
  // The count is unsigned, so the check at the end casts both sides: a heap that has shrunk then
  // gives a negative difference, not a huge one.
  const size_t heapBefore = liveHeapBytes();
  for (int i = 0; i < 60; ++i) cycle(i);
  // GDI objects must match exactly, while the heap gets 64 KB of slack over all 60 rounds, about 1
  // KB a round.
  EXPECT_EQ(liveGdiObjects(), gdiBefore);
  // A leaked window would hold its whole tree: tens of kilobytes each.
  EXPECT_LT(static_cast<long long>(liveHeapBytes()) - static_cast<long long>(heapBefore), 64 * 1024);
}

}  // namespace
