#include "install/previous_files.h"

#include <windows.h>

#include <cstring>

#include "base/win_handles.h"

namespace {

bool isKept(const char* name) {
  for (const char* kept : {"set.ini", "hw.db", "korvane.zip"}) {
    if (std::strcmp(name, kept) == 0) return true;
  }
  return false;
}

}  // namespace

CleanupAction cleanupActionFor(const char* name, uint32_t attributes) {
  constexpr uint32_t kLeftAlone =
      FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_ENCRYPTED;  // 0x4104
  if ((attributes & kLeftAlone) != 0) return CleanupAction::Leave;
  if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return CleanupAction::Leave;
  if (isKept(name)) return CleanupAction::Leave;
  // We run elevated: following a junction planted here would delete files
  // anywhere on the machine.
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return CleanupAction::Unlink;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return CleanupAction::Enter;
  return CleanupAction::Delete;
}

void removePreviousFiles(const std::string& folder) {
  std::string base = folder;
  if (base.empty() || base.back() != '\\') base += '\\';

  WIN32_FIND_DATAA entry{};
  ScopedFind find(FindFirstFileA((base + "*.*").c_str(), &entry));
  if (!find) return;
  do {
    const std::string path = base + entry.cFileName;
    switch (cleanupActionFor(entry.cFileName, entry.dwFileAttributes)) {
      case CleanupAction::Leave:
        break;
      case CleanupAction::Enter:
        removePreviousFiles(path + "\\");
        break;
      case CleanupAction::Delete:
        DeleteFileA(path.c_str());
        break;
      case CleanupAction::Unlink:
        // A folder link goes with RemoveDirectory, which never touches the
        // folder it points to; a file link with DeleteFile.
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
          RemoveDirectoryA(path.c_str());
        } else {
          DeleteFileA(path.c_str());
        }
        break;
    }
  } while (FindNextFileA(find.get(), &entry));
}
