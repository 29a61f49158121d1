/*
 * Recognises Wine by an export that Windows' own ntdll.dll lacks.
 */
#include "tests/support/wine.h"

#include <windows.h>

bool runningUnderWine() {
  const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}
