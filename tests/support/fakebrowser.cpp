// Registered as the default browser in the test prefix: records the command
// line it was started with (one line per start in fakebrowser.log beside
// it) and opens nothing, so no test ever reaches the network.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "base/scoped.h"

int main() {
  char path[MAX_PATH + 16] = {};
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return 1;
  char* dot = std::strrchr(path, '.');
  if (dot == nullptr) return 1;
  std::strcpy(dot, ".log");
  ScopedFile log(std::fopen(path, "ab"));
  if (!log) return 1;
  std::fprintf(log.get(), "%s\n", GetCommandLineA());
  return 0;
}
