#include "rollback/previous_files.h"

#include <windows.h>

#include "base/wide_text.h"
#include "base/win_handles.h"
#include "system/utilities.h"

namespace {

// No list of ours comes near this; a bigger file is not ours.
constexpr uint64_t kListLimit = 1 << 20;

void collectBelow(const std::wstring& folder, const std::wstring& relative, const CleanupScope& scope,
                  std::vector<PreviousFile>& found, size_t& left) {
  WIN32_FIND_DATAW entry{};
  ScopedFind find(FindFirstFileW((folder + L"*.*").c_str(), &entry));
  if (!find) return;
  do {
    const std::wstring path = folder + entry.cFileName;
    const std::wstring inside = relative + entry.cFileName;
    switch (cleanupActionFor(entry.cFileName, entry.dwFileAttributes)) {
      case CleanupAction::kLeave:
        break;
      case CleanupAction::kEnter:
        collectBelow(path + L"\\", inside + L"\\", scope, found, left);
        break;
      case CleanupAction::kDelete:
        if (scope.takesEverything() || scope.takes(toUtf8(inside))) {
          found.push_back({path, inside, false});
        } else if (!scope.spares(toUtf8(inside))) {
          ++left;
        }
        break;
      case CleanupAction::kUnlink:
        found.push_back({path, inside, (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
        break;
    }
  } while (FindNextFileW(find.get(), &entry));
}

}  // namespace

std::vector<PreviousFile> previousFilesIn(const std::wstring& folder, const CleanupScope& scope, size_t* left) {
  std::vector<PreviousFile> found;
  size_t notTaken = 0;
  if (left != nullptr) *left = 0;
  if (folder.size() < 2 || folder.back() != L'\\') return found;
  // The product folder itself may be a link planted to send the clean-up
  // elsewhere.
  const DWORD attributes = GetFileAttributesW(folder.substr(0, folder.size() - 1).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
      (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return found;
  }
  collectBelow(folder, std::wstring(), scope, found, notTaken);
  if (left != nullptr) *left = notTaken;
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

std::optional<std::vector<ManifestEntry>> readInstalledList(const std::string& productFolder) {
  // The release manifest, where the installation has one: its signature was
  // checked before it was installed, into a folder only administrators
  // change.
  const std::string folder = productFolder + "\\";
  if (const std::optional<std::string> text = readWholeFile(folder + kReleaseManifestName, kMaxReleaseManifestBytes)) {
    std::string why;
    if (const std::optional<ReleaseManifest> release = readReleaseManifest(*text, why)) return releaseList(*release);
  }
  const std::optional<std::string> text = readWholeFile(folder + kManifestName, kListLimit);
  if (!text) return std::nullopt;
  return readManifest(*text);
}
