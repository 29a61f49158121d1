// Stands in for the programs the installer starts or ends. Appends two lines
// to <its own name>.log beside it: its command line and its working folder.
// Then, while <its own name>.linger exists beside it, it stays alive (two
// minutes at most), so that a test can end it or look at it.
//
// With --end-my-name it first ends every process named like itself, through
// the code under test, and exits with kSurvived: a caller that ended itself
// would show the installer's exit code for ended processes instead.
//
// With --hold-object=NAME it makes a mutex of that name first, open to
// everyone, as any user's program could, and holds it while it lingers.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "base/scoped.h"
#include "base/win_handles.h"
#include "system/processes.h"

namespace {
constexpr int kSurvived = 7;
}

int main() {
  char path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return 1;
  const std::string program(path, length);
  const std::string stem = program.substr(0, program.rfind('.'));

  char folder[MAX_PATH] = {};
  GetCurrentDirectoryA(MAX_PATH, folder);
  {
    ScopedFile log(std::fopen((stem + ".log").c_str(), "ab"));
    if (!log) return 1;
    std::fprintf(log.get(), "%s\n%s\n", GetCommandLineA(), folder);
  }

  if (std::strstr(GetCommandLineA(), "--end-my-name") != nullptr) {
    terminateProcessesByName(program);
    return kSurvived;
  }

  ScopedHandle held;
  if (const char* hold = std::strstr(GetCommandLineA(), "--hold-object=")) {
    SECURITY_DESCRIPTOR open{};
    InitializeSecurityDescriptor(&open, SECURITY_DESCRIPTOR_REVISION);
    SetSecurityDescriptorDacl(&open, TRUE, nullptr, FALSE);  // no list: everyone may do anything
    SECURITY_ATTRIBUTES attributes{sizeof attributes, &open, FALSE};
    std::string name = hold + std::strlen("--hold-object=");
    name = name.substr(0, name.find(' '));
    held.reset(CreateMutexA(&attributes, FALSE, name.c_str()));
    if (!held) return 2;
  }

  const std::string linger = stem + ".linger";
  for (int waited = 0;
       waited < 120000 && GetFileAttributesA(linger.c_str()) != INVALID_FILE_ATTRIBUTES;
       waited += 50) {
    Sleep(50);
  }
  return 0;
}
