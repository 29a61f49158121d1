// Helpers of the host tests: message pumping, reading back what a window
// shows, counting what the process holds.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "base/win_handles.h"
#include "toolkit/paint/surface.h"

// Dispatches this thread's pending messages the way the toolkit's loop does.
void pumpMessages();
// Pumps until `done` holds; false when `milliseconds` pass first.
bool pumpUntil(const std::function<bool()>& done, int milliseconds = 5000);

// The client area of `window` as it is on the screen, read back through
// the window's DC, opaque 0xFFRRGGBB.
Bitmap captureClient(HWND window);

// GDI objects this process holds. Wine's GetGuiResources answers nothing;
// its handle table answers GetObjectType for a slot number alone, so
// there the live slots are counted.
size_t liveGdiObjects();
// Bytes allocated from this process's heaps.
size_t liveHeapBytes();

// This test program's folder, with its trailing backslash.
std::string testProgramFolder();
// The test skin (this program's "ZIPRES" 151 resource) as bytes.
std::string testSkinArchive();

// Keeps the pointer out of the way of windows under test.
void parkPointer();

// A program started by a test, ended (if still running) when this goes.
class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Runs `commandLine` (the program quoted); false when it cannot start.
  bool start(const std::string& commandLine);
  DWORD id() const { return id_; }
  // The exit code, or STILL_ACTIVE when `milliseconds` pass first.
  DWORD wait(int milliseconds);

 private:
  ScopedHandle process_;
  DWORD id_ = 0;
};

// A fresh file name in the temporary folder.
std::string temporaryFile(const char* prefix);
std::string readWholeFile(const std::string& path);
