// Who may change a folder we make for programs an administrator later runs:
// the product folder, and the folder the uninstaller's elevated copy runs
// from. Made with a folder's parent's rights, under C:\ or the temporary
// folder, any user could replace those programs or swap their folders for
// links. Windows only; paths are UTF-8.
#pragma once

#include <windows.h>

#include <string>

#include "base/result.h"

enum class FolderRights {
  // Administrators and SYSTEM: full control; Users: read and run.
  kProduct,
  // Administrators and SYSTEM only.
  kAdministrators,
};

// The descriptor such a folder gets, owned by the Administrators group,
// its list protected from the parent's and handed down to everything made
// in the folder. Freed with LocalFree; null when it cannot be made.
PSECURITY_DESCRIPTOR folderRightsDescriptor(FolderRights rights);

// Makes `folder` (its parent must exist) with `rights`; one already there
// gets them instead, unless it is a link (a junction, a mount point, a
// symbolic link), which is refused and never followed. kFileSystem with the
// Win32 error otherwise.
Result makeProtectedFolder(const std::string& folder, FolderRights rights);

// Makes `folder` new with `rights`: one already there, whatever it is, is
// refused (ERROR_ALREADY_EXISTS).
Result makeNewProtectedFolder(const std::string& folder, FolderRights rights);
