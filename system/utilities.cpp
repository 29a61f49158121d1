#include "system/utilities.h"

#include <windows.h>

#include <io.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "base/win_handles.h"

namespace {

// 0 stands at both ends of the digits, so it is drawn twice as often as any
// other character; names only need to differ, not to be uniform.
constexpr char kNameAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ01234567890";
constexpr int kNameAlphabetSize = 63;
static_assert(sizeof(kNameAlphabet) - 1 == kNameAlphabetSize);

constexpr size_t kCommandLineLimit = 1023;

}  // namespace

bool pathExists(const std::string& path) { return _access(path.c_str(), 0) == 0; }

uint32_t fileSize(const std::string& path) {
  // The C runtime's 32-bit _stat silently keeps the low 32 bits of a larger
  // size; ask for all 64 and refuse what does not fit.
  struct _stat64 status;
  if (_stat64(path.c_str(), &status) != 0) return 0;
  if (status.st_size < 0 || status.st_size > UINT32_MAX) return 0;
  return static_cast<uint32_t>(status.st_size);
}

bool writeWholeFile(const std::string& path, const void* bytes, size_t count) {
  ScopedFile file(std::fopen(path.c_str(), "wb"));
  if (!file) return false;
  const bool written = std::fwrite(bytes, 1, count, file.get()) == count;
  // The bytes may still sit in the stream's buffer: a full disk shows only
  // when it is flushed on closing.
  return std::fclose(file.take()) == 0 && written;
}

std::string randomName(int length) {
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  std::string name;
  for (int i = 0; i < length; ++i) name += kNameAlphabet[std::rand() % kNameAlphabetSize];
  return name;
}

bool launchProgram(const std::string& program, const std::string& folder) {
  // A quote inside the path would end the quoted part early and turn the rest
  // into arguments, or into another program.
  if (program.find('"') != std::string::npos) return false;
  std::string commandLine = "\"" + program + "\"";
  if (commandLine.size() > kCommandLineLimit) return false;

  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION started = {};
  // No handle inheritance: the product would otherwise hold on to every
  // inheritable handle of the installer (the pipes of whoever started it, say)
  // for as long as it runs.
  if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      folder.empty() ? nullptr : folder.c_str(), &startup, &started)) {
    return false;
  }
  const ScopedHandle process(started.hProcess);
  const ScopedHandle thread(started.hThread);
  return true;
}
