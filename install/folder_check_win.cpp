#include "install/folder_check.h"

#include <windows.h>

#include "base/formatted.h"
#include "base/product.h"
#include "base/wide_text.h"
#include "rollback/manifest.h"
#include "system/folder_rights.h"
#include "system/folder_verdict.h"
#include "system/registration.h"
#include "system/utilities.h"

namespace {

// An installation of ours names it: the product key, or the list of the
// product's files lying in it.
bool namedByOurInstallation(const std::string& product) {
  std::string folder;
  std::string version;
  if (readProductRegistration(folder, version) == 0 && sameFolderPath(productFolderOf(folder), product)) return true;
  const DWORD attributes = GetFileAttributesW(toWide(CP_UTF8, product + "\\" + kManifestName).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

Result refused(const std::string& product, FolderVerdict verdict) {
  return Result::failure(ErrorCode::kFileSystem,
                         formatted("the product folder %s is %s", product.c_str(), folderVerdictName(verdict)),
                         ErrorSource::kWin32, ERROR_ACCESS_DENIED);
}

}  // namespace

Result checkInstallFolder(const std::string& folder, const LogLine& log) {
  if (folder.empty() || !pathExists(folder)) {
    return Result::failure(ErrorCode::kFileSystem, formatted("the folder does not exist: %s", folder.c_str()),
                           ErrorSource::kWin32, ERROR_PATH_NOT_FOUND);
  }
  const std::string product = productFolderOf(folder);
  ExistingFolder found = examineFolder(product, volumeKeepsRights(folder));
  found.namedByUs = found.exists && !found.link && namedByOurInstallation(product);
  const FolderVerdict verdict = decideProductFolder(found);
  if (log) log(formatted("product folder %s: %s", product.c_str(), folderVerdictName(verdict)));
  Result ready = Result::success();
  switch (verdict) {
    case FolderVerdict::kMake:
      ready = makeNewProtectedFolder(product, FolderRights::kProduct);
      break;
    case FolderVerdict::kUse:
      break;
    case FolderVerdict::kTakeOver:
      ready = takeOverFolder(product, FolderRights::kProduct);
      break;
    case FolderVerdict::kRefuseLink:
    case FolderVerdict::kRefuseOthers:
      return refused(product, verdict);
  }
  if (!ready.ok()) return ready;
  static constexpr char kProbe[] = {'0', '9'};
  if (!writeWholeFile(product + "\\.lifile", kProbe, sizeof kProbe)) {
    return Result::failure(ErrorCode::kFileSystem, formatted("cannot write into %s\\", product.c_str()),
                           ErrorSource::kWin32, GetLastError());
  }
  return Result::success();
}
