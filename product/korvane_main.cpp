// Korvane.exe: the product itself, as far as the installer's tests need it.
// A plain window that says which version runs and from where; each start is
// appended to %LOCALAPPDATA%\Korvane\korvane.log, one line of tab-separated
// fields (time=, version=, folder=, working folder=, command line=, the last
// one last since it may hold anything).
#include <windows.h>
#include <shlobj.h>

#include <string>

#include "base/win_handles.h"
#include "base/window_dpi.h"
#include "system/dll_search.h"

namespace {

constexpr char kVersion[] = KORVANE_PRODUCT_VERSION;
constexpr char kWindowClass[] = "KorvaneMainWindow";

std::string programFolder() {
  char path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  // GetModuleFileNameA returns the buffer size when the path is cut short, so a length of MAX_PATH
  // counts as failure and gives an empty string, as 0 does.
  const std::string program(path, length < MAX_PATH ? length : 0);
  return program.substr(0, program.rfind('\\'));
}

std::string workingFolder() {
  char path[MAX_PATH] = {};
  const DWORD length = GetCurrentDirectoryA(MAX_PATH, path);
  // For a folder too long for the buffer the call returns the size it needs, which is above
  // MAX_PATH; the log field is then left empty.
  return std::string(path, length < MAX_PATH ? length : 0);
}

void logStart(const std::string& folder) {
  char appData[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT,
                              appData))) {
    // Logging is optional: without this folder, or without the file below, the start goes
    // unrecorded and the window still opens.
    return;
  }
  const std::string logFolder = std::string(appData) + "\\Korvane";
  // The result is ignored because the call also fails when the folder exists already. A folder
  // that could not be made shows up when the file is opened.
  CreateDirectoryA(logFolder.c_str(), nullptr);
  // Appended whole: two copies starting at once keep their lines apart.
  const ScopedHandle log(CreateFileA((logFolder + "\\korvane.log").c_str(), FILE_APPEND_DATA,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!log) return;
  SYSTEMTIME now{};
  GetLocalTime(&now);
  char time[32] = {};
  wsprintfA(time, "%04u-%02u-%02u %02u:%02u:%02u", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
            now.wSecond);
  const std::string line = std::string("time=") + time + "\tversion=" + kVersion + "\tfolder=" + folder +
                           "\tworking folder=" + workingFolder() + "\tcommand line=" + GetCommandLineA() + "\r\n";
  DWORD written = 0;
  WriteFile(log.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

// What the window says, set before it is created.
std::string windowText;

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: {
      const ScopedPaint paint(window);
      const int dpi = windowDpi(window);
      RECT area{};
      GetClientRect(window, &area);
      // Negative amounts shrink the rectangle: a margin of 24 pixels on each side at 96 dpi, 36 at
      // 144.
      InflateRect(&area, -MulDiv(24, dpi, 96), -MulDiv(24, dpi, 96));
      // The message font of the system, at this window's scale.
      NONCLIENTMETRICSA metrics{};
      metrics.cbSize = sizeof metrics;
      SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
      LOGFONTA& described = metrics.lfMessageFont;
      // A negative height asks for the character height without the internal leading. Nine points
      // give -12 at 96 dpi and -18 at 144; only the size is replaced, the face stays the system's.
      described.lfHeight = -MulDiv(9, dpi, 72);
      const ScopedFont made(CreateFontIndirectA(&described));
      // Declared after made, so it is destroyed first: the selection ends before the font it uses
      // is released.
      const ScopedSelect font(paint.dc(), made ? static_cast<HGDIOBJ>(made.get()) : GetStockObject(DEFAULT_GUI_FONT));
      SetBkMode(paint.dc(), TRANSPARENT);
      // DT_NOPREFIX keeps an ampersand in the folder's name from being drawn as an underline.
      DrawTextA(paint.dc(), windowText.c_str(), -1, &area, DT_LEFT | DT_TOP | DT_WORDBREAK | DT_NOPREFIX);
      return 0;
    }
    case WM_DPICHANGED: {
      const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
      SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      InvalidateRect(window, nullptr, TRUE);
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

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand) {
  restrictDllSearchToSystem32();
  const std::string folder = programFolder();
  logStart(folder);

  const std::string title = std::string("Korvane ") + kVersion;
  windowText = title + "\r\n\r\nRunning from " + folder;
  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = windowProcedure;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  windowClass.lpszClassName = kWindowClass;
  if (!RegisterClassA(&windowClass)) return 1;
  const HWND window = CreateWindowExA(0, kWindowClass, title.c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                     CW_USEDEFAULT, 480, 200, nullptr, nullptr, instance, nullptr);
  if (window == nullptr) return 1;
  // 480 x 200 at 100 %.
  const int dpi = windowDpi(window);
  // The scale is asked of the window itself, which must exist first, so it is resized here while
  // still hidden: at 144 dpi to 720 x 300.
  SetWindowPos(window, nullptr, 0, 0, MulDiv(480, dpi, 96), MulDiv(200, dpi, 96),
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  ShowWindow(window, showCommand);
  UpdateWindow(window);

  MSG message{};
  // GetMessageA returns 0 for WM_QUIT and -1 on an error; comparing with 0 ends the loop on both,
  // where a plain truth test would go on after -1.
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  return static_cast<int>(message.wParam);
}
