#include "app/install_folder.h"

#include <windows.h>

#include "base/formatted.h"
#include "base/product.h"
#include "base/wide_text.h"
#include "system/registration.h"
#include "system/utilities.h"

std::string proposedInstallFolder() {
  std::string folder;
  std::string version;
  // The version only has to be there: a key without one is no installation.
  if (readProductRegistration(folder, version) == 0) return folder;
  return defaultInstallFolder;
}

Result checkInstallFolder(const std::string& folder) {
  const auto refused = [](std::string why, DWORD error) {
    return Result::failure(ErrorCode::kFileSystem, std::move(why), ErrorSource::kWin32, error);
  };
  if (folder.empty() || !pathExists(folder)) {
    return refused(formatted("the folder does not exist: %s", folder.c_str()), ERROR_PATH_NOT_FOUND);
  }
  const std::string product = productFolderOf(folder) + "\\";
  if (!pathExists(product) && !CreateDirectoryW(toWide(CP_UTF8, product).c_str(), nullptr)) {
    return refused(formatted("cannot make %s", product.c_str()), GetLastError());
  }
  static constexpr char kProbe[] = {'0', '9'};
  if (!writeWholeFile(product + ".lifile", kProbe, sizeof kProbe)) {
    return refused(formatted("cannot write into %s", product.c_str()), GetLastError());
  }
  return Result::success();
}
