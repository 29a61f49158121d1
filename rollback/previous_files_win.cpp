/*
 * Lists what the clean-up takes from a folder, then deletes by that list. The walk leaves each
 * decision to cleanupActionFor and goes down into real folders as it meets them. The list is
 * complete before the first deletion, so no search is open while entries disappear.
 */
#include "rollback/previous_files.h"

#include <windows.h>

#include "base/wide_text.h"
#include "base/win_handles.h"

namespace {

// Names are appended directly, so `folder` ends in a backslash, and so does `relative` unless it
// is empty. From "C:\P\" and "", entering "a" passes "C:\P\a\" and "a\", and a file "b" in it is
// recorded with the relative path "a\b".
void collectBelow(const std::wstring& folder, const std::wstring& relative, std::vector<PreviousFile>& found) {
  WIN32_FIND_DATAW entry{};
  ScopedFind find(FindFirstFileW((folder + L"*.*").c_str(), &entry));
  if (!find) return;
  do {
    const std::wstring path = folder + entry.cFileName;
    const std::wstring inside = relative + entry.cFileName;
    switch (cleanupActionFor(entry.cFileName, entry.dwFileAttributes)) {
      case CleanupAction::Leave:
        break;
      case CleanupAction::Enter:
        collectBelow(path + L"\\", inside + L"\\", found);
        break;
      case CleanupAction::Delete:
        found.push_back({path, inside, false});
        break;
      case CleanupAction::Unlink:
        found.push_back({path, inside, (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
        break;
    }
  } while (FindNextFileW(find.get(), &entry));
}

}  // namespace

std::vector<PreviousFile> previousFilesIn(const std::wstring& folder) {
  std::vector<PreviousFile> found;
  if (folder.size() < 2 || folder.back() != L'\\') return found;
  // The product folder itself may be a link planted to send the clean-up
  // elsewhere.
  const DWORD attributes = GetFileAttributesW(folder.substr(0, folder.size() - 1).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
      (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return found;
  }
  collectBelow(folder, std::wstring(), found);
  return found;
}

void removePreviousFiles(const std::string& folder) {
  std::wstring base = toWide(CP_UTF8, folder);
  if (base.empty()) return;
  // Without the final backslash previousFilesIn returns an empty list and nothing would be
  // deleted.
  if (base.back() != L'\\') base += L'\\';
  for (const PreviousFile& file : previousFilesIn(base)) {
    // A folder link goes with RemoveDirectory, which never touches the
    // folder it points to; a file link with DeleteFile.
    if (file.folderLink) {
      RemoveDirectoryW(file.path.c_str());
    } else {
      DeleteFileW(file.path.c_str());
    }
  }
}
