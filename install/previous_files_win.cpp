#include "install/previous_files.h"

#include <windows.h>

#include "base/wide_text.h"
#include "base/win_handles.h"

namespace {

void removeBelow(const std::wstring& folder) {
  WIN32_FIND_DATAW entry{};
  ScopedFind find(FindFirstFileW((folder + L"*.*").c_str(), &entry));
  if (!find) return;
  do {
    const std::wstring path = folder + entry.cFileName;
    switch (cleanupActionFor(entry.cFileName, entry.dwFileAttributes)) {
      case CleanupAction::Leave:
        break;
      case CleanupAction::Enter:
        removeBelow(path + L"\\");
        break;
      case CleanupAction::Delete:
        DeleteFileW(path.c_str());
        break;
      case CleanupAction::Unlink:
        // A folder link goes with RemoveDirectory, which never touches the
        // folder it points to; a file link with DeleteFile.
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
          RemoveDirectoryW(path.c_str());
        } else {
          DeleteFileW(path.c_str());
        }
        break;
    }
  } while (FindNextFileW(find.get(), &entry));
}

}  // namespace

void removePreviousFiles(const std::string& folder) {
  std::wstring base = toWide(CP_UTF8, folder);
  if (base.empty()) return;
  // The product folder itself may be a link planted to send the deletions
  // elsewhere.
  const DWORD attributes = GetFileAttributesW(base.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return;
  if (base.back() != L'\\') base += L'\\';
  removeBelow(base);
}
