#include "system/data_folder.h"

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include "base/formatted.h"
#include "base/product.h"
#include "base/wide_text.h"
#include "base/win_handles.h"
#include "system/folder_rights.h"
#include "system/utilities.h"

namespace {

// Another run may be making it at the same moment; or someone may keep
// putting one of their own in its place.
constexpr int kAttempts = 3;

std::string programData() {
  PWSTR path = nullptr;
  const HRESULT found = SHGetKnownFolderPath(FOLDERID_ProgramData, 0, nullptr, &path);
  std::string folder = SUCCEEDED(found) && path != nullptr ? fromWide(CP_UTF8, path) : std::string();
  CoTaskMemFree(path);
  return folder;
}

// Whether what is at `root` is ours as it stands; false also when nothing
// is there (`missing` says so).
bool rootIsOurs(const std::string& root, RightsKept kept, bool& missing) {
  const ScopedHandle handle(CreateFileW(toWide(CP_UTF8, root).c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                        nullptr));
  if (!handle) {
    const DWORD error = GetLastError();
    missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    return false;
  }
  missing = false;
  BY_HANDLE_FILE_INFORMATION information{};
  return GetFileInformationByHandle(handle.get(), &information) &&
         (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 &&
         (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && !reachedThroughLink(root, handle.get()) &&
         isOurs(rightsOf(handle.get()), kept, false);
}

Result ourRoot(const std::string& root, const LogLine& log) {
  const RightsKept kept = volumeKeepsRights(root.substr(0, root.find_last_of('\\')));
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    bool missing = false;
    if (rootIsOurs(root, kept, missing)) return Result::success();
    if (!missing) {
      // A link moves as itself: what it points to is never entered.
      const std::string aside = root + ".moved-" + randomName(12);
      if (!MoveFileExW(toWide(CP_UTF8, root).c_str(), toWide(CP_UTF8, aside).c_str(), 0)) {
        return Result::failure(ErrorCode::kFileSystem, formatted("cannot move %s aside", root.c_str()),
                               ErrorSource::kWin32, GetLastError());
      }
      if (log) log(formatted("%s was not ours (a link, or others may change it): moved aside to %s", root.c_str(),
                             aside.c_str()));
    }
    Result made = makeNewProtectedFolder(root, FolderRights::kData);
    if (made.ok() || made.cause != ERROR_ALREADY_EXISTS) return made;
  }
  return Result::failure(ErrorCode::kFileSystem, formatted("%s keeps coming back as someone else's", root.c_str()),
                         ErrorSource::kWin32, ERROR_ALREADY_EXISTS);
}

}  // namespace

Result dataFolder(DataFolder which, std::string& path, const LogLine& log) {
  const std::string base = programData();
  if (base.empty()) {
    return Result::failure(ErrorCode::kFileSystem, "no ProgramData folder", ErrorSource::kWin32, GetLastError());
  }
  const std::string root = base + "\\" + productName;
  if (Result rooted = ourRoot(root, log); !rooted.ok()) return rooted;
  const bool logs = which == DataFolder::kLogs;
  const std::string folder =
      root + (logs ? "\\Logs" : which == DataFolder::kUninstall ? "\\Uninstall" : "\\Downloads");
  // Inside a folder only administrators may change, only they can have
  // made it; its rights are set again all the same.
  if (Result made = makeProtectedFolder(folder, logs ? FolderRights::kLogs : FolderRights::kAdministrators);
      !made.ok()) {
    return made;
  }
  path = folder + "\\";
  return Result::success();
}
