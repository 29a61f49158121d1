// KorvaneSetup entry point: the wizard window and its message loop. The
// program takes no options; its exit code is always 0. libcurl is set up by
// the install job, on its worker, before its first transfer.
#include <windows.h>

#include <objbase.h>

#include "app/main_frame.h"
#include "system/dll_search.h"
#include "toolkit/win32/message_loop.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE /*previous*/, LPSTR /*commandLine*/, int /*show*/) {
  // Before anything can load a library: an elevated installer run from a
  // Downloads folder must never pick up a DLL planted beside it. The install
  // job's DLLs are loaded where the job starts (MainFrame::installThread):
  // the window's first paint needs none of them.
  restrictDllSearchToSystem32(DllBinding::AllButTheJobs);
  // S_FALSE (already initialised) is a success too.
  if (FAILED(CoInitialize(nullptr))) return 0;
  // Without a window no quit message would ever come.
  if (!openMainWindow(instance)) return 0;
  runMessageLoop();
  return 0;
}
