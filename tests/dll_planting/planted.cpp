// A DLL planted beside a program under test, under the name of a DLL the
// program loads. Once loaded it leaves "<its own path>.loaded" behind and
// does nothing else.
#include <windows.h>

#include <cstring>

#include "base/win_handles.h"

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID) {
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  static const char suffix[] = ".loaded";
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(self, path, MAX_PATH);
  if (length == 0 || length + sizeof suffix > MAX_PATH) return TRUE;
  std::memcpy(path + length, suffix, sizeof suffix);
  ScopedHandle marker(
      CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  // Loading goes on: the program shows whatever it does next.
  return TRUE;
}

// What the program imports from the DLL it stands in for: every name is
// exported as this (the .def made at build time), and every call fails.
extern "C" INT_PTR plantedExport() { return 0; }
