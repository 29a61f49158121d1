// A layout that cannot be built: the toolkit's message box, then exit
// code 1. The fixture program fails in a process of its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/win_handles.h"
#include "tests/toolkit_win32/host_fixture.h"
#include "toolkit/win32/dib.h"

namespace {

std::wstring textOf(HWND window) {
  // Holds 255 characters and the terminator; longer text is cut.
  wchar_t text[256] = {};
  GetWindowTextW(window, text, 256);
  return text;
}

HWND findTopLevel(DWORD process, const std::wstring& title) {
  // The callback is a plain function pointer and cannot capture, so what it looks for and what it
  // finds travel through the LPARAM.
  struct Context {
    DWORD process;
    const std::wstring* title;
    HWND found;
  } context{process, &title, nullptr};
  EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        auto* c = reinterpret_cast<Context*>(data);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        // TRUE continues the enumeration. The title must match exactly, and a window that is still
        // hidden is passed over, so callers can poll until it shows.
        if (owner != c->process || !IsWindowVisible(window) || textOf(window) != *c->title) return TRUE;
        c->found = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&context));
  return context.found;
}

std::vector<HWND> childrenOf(HWND parent) {
  std::vector<HWND> children;
  // EnumChildWindows also visits children of children, so nested controls are in the list.
  EnumChildWindows(
      parent,
      [](HWND child, LPARAM data) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(data)->push_back(child);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&children));
  return children;
}

// How many pixels of the icon shown in `iconControl` differ from the
// system icon `id` drawn over the same background. The box belongs to
// another process: its pixels are read from the screen.
int iconDifference(HWND iconControl, LPCWSTR id) {
  const int size = GetSystemMetrics(SM_CXICON);
  POINT origin{0, 0};
  ClientToScreen(iconControl, &origin);
  // A null window gives the DC of the whole screen, so the coordinates from ClientToScreen can be
  // used in it directly.
  const ScopedWindowDc screen(nullptr);
  DibSection expected;
  DibSection actual;
  ScopedMemoryDc memory(CreateCompatibleDC(screen.get()));
  // -1 means that nothing could be compared. It is less than any real count, so callers must rule
  // it out before comparing results.
  if (!expected.resize(size, size) || !actual.resize(size, size) || !memory) return -1;
  {
    ScopedSelect selected(memory.get(), actual.bitmap());
    BitBlt(memory.get(), 0, 0, size, size, screen.get(), origin.x, origin.y, SRCCOPY);
    GdiFlush();
  }
  // The control's top left pixel is taken as the background, which relies on the icon being
  // transparent in that corner. Filling with it first makes the transparent parts of both pictures
  // agree.
  const COLORREF background = GetPixel(screen.get(), origin.x, origin.y);
  {
    ScopedSelect selected(memory.get(), expected.bitmap());
    ScopedBrush brush(CreateSolidBrush(background));
    const RECT all{0, 0, size, size};
    FillRect(memory.get(), &all, brush.get());
    DrawIconEx(memory.get(), 0, 0, LoadIconW(nullptr, id), size, size, 0, nullptr, DI_NORMAL);
    GdiFlush();
  }
  int differing = 0;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      // The top byte is masked off because GDI gives it no dependable value in either picture.
      differing += (expected.surface().row(y)[x] & 0xFFFFFF) != (actual.surface().row(y)[x] & 0xFFFFFF);
    }
  }
  return differing;
}

TEST(LoadFailure, ALayoutThatCannotBeBuiltShowsTheMessageBoxAndExitsWith1) {
  for (const char* layout : {"missing.xml", "broken.xml"}) {
    const std::string log = temporaryFile("kfx");
    ChildProcess child;
    ASSERT_TRUE(child.start("\"" + testProgramFolder() + "korvane_toolkit_fixture_app.exe\" " + layout + " \"" +
                            log + "\""));
    HWND box = nullptr;
    const ULONGLONG deadline = GetTickCount64() + 30000;
    while (box == nullptr && GetTickCount64() < deadline && child.wait(100) == STILL_ACTIVE) {
      box = findTopLevel(child.id(), L"Duilib");
    }
    ASSERT_NE(box, nullptr) << layout;
    // Shown is not yet painted.
    Sleep(500);
    EXPECT_EQ(GetWindow(box, GW_OWNER), nullptr) << layout;
    bool saysIt = false;
    HWND icon = nullptr;
    for (const HWND control : childrenOf(box)) {
      saysIt = saysIt || textOf(control) == L"\u52A0\u8F7D\u8D44\u6E90\u6587\u4EF6\u5931\u8D25";
      if ((GetWindowLongW(control, GWL_STYLE) & SS_TYPEMASK) == SS_ICON && IsWindowVisible(control)) icon = control;
    }
    EXPECT_TRUE(saysIt) << layout;
    ASSERT_NE(icon, nullptr) << layout;
    // The error icon, not another one.
    const int error = iconDifference(icon, MAKEINTRESOURCEW(32513));  // IDI_ERROR
    EXPECT_GE(error, 0);
    for (const int other : {32514, 32515, 32516}) {  // question, warning, information
      EXPECT_LT(error, iconDifference(icon, MAKEINTRESOURCEW(other))) << layout << " icon " << other;
    }
    // Until it is dismissed, the program waits; then it ends with 1.
    EXPECT_EQ(child.wait(300), STILL_ACTIVE) << layout;
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(child.wait(20000), 1u) << layout;
    EXPECT_EQ(readWholeFile(log).find("ready"), std::string::npos) << layout;
    // What broke, and where, was told before the box.
    EXPECT_NE(readWholeFile(log).find(std::string("layout failed ") + layout), std::string::npos)
        << layout << ": " << readWholeFile(log);
    DeleteFileA(log.c_str());
  }
}

TEST(LoadFailure, AGoodLayoutShowsNoMessageBox) {
  const std::string log = temporaryFile("kfx");
  ChildProcess child;
  ASSERT_TRUE(child.start("\"" + testProgramFolder() + "korvane_toolkit_fixture_app.exe\" fixture.xml \"" + log +
                          "\""));
  const ULONGLONG deadline = GetTickCount64() + 30000;
  while (readWholeFile(log).find("ready") == std::string::npos && GetTickCount64() < deadline) child.wait(100);
  ASSERT_NE(readWholeFile(log).find("ready"), std::string::npos);
  // This check has to follow the wait for "ready": any earlier, a missing box might only mean that
  // the program had not got that far.
  EXPECT_EQ(findTopLevel(child.id(), L"Duilib"), nullptr);
  const HWND window = findTopLevel(child.id(), L"KorvaneFixture");
  ASSERT_NE(window, nullptr);
  PostMessageA(window, WM_CLOSE, 0, 0);
  // Closing the window leads to its final message, where the fixture posts a quit with code 0, and
  // that becomes the program's exit code.
  EXPECT_EQ(child.wait(20000), 0u);
  DeleteFileA(log.c_str());
}

}  // namespace
