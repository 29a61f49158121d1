// The least a Win32 window program does: one 656 x 415 window, painted
// with one fill, and its message loop. The peer of KorvaneSetup.exe for the
// time to the first paint and for the memory Wine itself holds.
//
//   bare_window [--text] [--com] [DLL...]
//
// Given DLL names, it loads them first, as a program that imports them
// does: what loading KorvaneSetup.exe's DLLs alone costs its start. --com
// then initialises COM on its thread, as the installer's entry point does.
// --text also draws one line in the skin's font with GDI, as the
// installer's window does. Each tells its share of the installer's start.
#include <windows.h>

#include <objbase.h>

#include <cstring>
#include <cwchar>

namespace {

bool drawText = false;
bool com = false;

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint{};
      const HDC dc = BeginPaint(window, &paint);
      FillRect(dc, &paint.rcPaint, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
      if (drawText) {
        LOGFONTW description{};
        description.lfHeight = -12;
        description.lfCharSet = DEFAULT_CHARSET;
        std::wcscpy(description.lfFaceName, L"Microsoft YaHei");
        const HFONT font = CreateFontIndirectW(&description);
        const HGDIOBJ old = SelectObject(dc, font);
        RECT area{20, 20, 600, 60};
        DrawTextW(dc, L"Start initial download", -1, &area, DT_LEFT | DT_SINGLELINE);
        SelectObject(dc, old);
        DeleteObject(font);
      }
      EndPaint(window, &paint);
      return 0;
    }
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  for (int i = 1; i < __argc; ++i) {
    if (std::strcmp(__argv[i], "--text") == 0) {
      drawText = true;
    } else if (std::strcmp(__argv[i], "--com") == 0) {
      com = true;
    } else {
      LoadLibraryA(__argv[i]);
    }
  }
  // S_FALSE is a success too; COM stays up for the process, as there.
  if (com && FAILED(CoInitialize(nullptr))) return 1;
  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = windowProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // IDC_ARROW
  windowClass.lpszClassName = "KorvaneBareWindow";
  if (RegisterClassA(&windowClass) == 0) return 1;
  const DWORD style = WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU;
  if (CreateWindowExA(0, windowClass.lpszClassName, "Bare", style, 100, 100, 656, 415, nullptr, nullptr,
                      instance, nullptr) == nullptr) {
    return 1;
  }
  MSG message{};
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  return 0;
}
