#include "app/install_folder.h"

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include "base/formatted.h"
#include "base/product.h"
#include "base/wide_text.h"
#include "system/registration.h"
#include "system/utilities.h"

std::string defaultInstallFolder() {
  // Not a literal "C:\Program Files (x86)": on 32-bit Windows, or a system
  // on another drive, that folder does not exist and any user could make it.
  PWSTR path = nullptr;
  const HRESULT found = SHGetKnownFolderPath(FOLDERID_ProgramFilesX86, KF_FLAG_DONT_VERIFY, nullptr, &path);
  std::string folder = SUCCEEDED(found) && path != nullptr ? fromWide(CP_UTF8, path) : std::string();
  CoTaskMemFree(path);
  return folder;
}

std::string proposedInstallFolder() {
  std::string folder;
  std::string version;
  // The version only has to be there: a key without one is no installation.
  if (readProductRegistration(folder, version) == 0) return folder;
  return defaultInstallFolder();
}
