// Who may change a folder we make for programs an administrator later runs,
// or for the installer's own files: the product folder, the installer's
// folder under ProgramData, and the folders the uninstaller's elevated
// copies run from. Made with a folder's parent's rights, under C:\ or the
// temporary folder, any user could replace those programs or swap their
// folders for links. Windows only; paths are UTF-8.
#pragma once

#include <windows.h>

#include <string>

#include "base/result.h"
#include "system/folder_verdict.h"

enum class FolderRights {
  // Administrators and SYSTEM: full control; Users: read and run.
  kProduct,
  // Administrators and SYSTEM only.
  kAdministrators,
  // The installer's folder under ProgramData: Administrators and SYSTEM;
  // Users may list it (not what is below), to find the logs.
  kData,
  // Its logs: Administrators and SYSTEM; Users may read them.
  kLogs,
};

// The descriptor such a folder gets, owned by the Administrators group,
// its list protected from the parent's and (but kData's list right) handed
// down to everything made in the folder. Freed with LocalFree; null when
// it cannot be made.
PSECURITY_DESCRIPTOR folderRightsDescriptor(FolderRights rights);

// Makes `folder` (its parent must exist) with `rights`; one already there
// gets them instead, unless it is a link (a junction, a mount point, a
// symbolic link), which is refused and never followed. Only the folder
// itself: what is in it keeps its own (see takeOverFolder). kFileSystem with
// the Win32 error otherwise.
Result makeProtectedFolder(const std::string& folder, FolderRights rights);

// Makes `folder` new with `rights`: one already there, whatever it is, is
// refused (ERROR_ALREADY_EXISTS).
Result makeNewProtectedFolder(const std::string& folder, FolderRights rights);

// The rights of what is open as `handle` (with READ_CONTROL), as the system
// reports them; `read` is false when they cannot be had.
RightsFacts rightsOf(HANDLE handle);

// Whether the volume of the existing `folder` keeps the owner and the list
// it is given: a file made new there with ours, deleted as it closes, is
// read back. kYes when none can be made there: judged strictly.
RightsKept volumeKeepsRights(const std::string& folder);

// Opens `name` inside the folder open as `folder`: relative to that handle,
// so that nothing above it is looked up again, and never through a link
// there (the link itself is opened), with backup intent. `access` gets
// SYNCHRONIZE added. Null, with the Win32 error in `error`, when it cannot
// be opened.
HANDLE openInFolder(HANDLE folder, const std::wstring& name, ACCESS_MASK access, ULONG share, DWORD& error);

// Deletes what is open as `handle` (with DELETE access): a link itself, one
// name of a file, or an empty folder.
bool deleteThroughHandle(HANDLE handle);

// Whether the folder open as `opened`, by the path `folder`, is not where
// its name says: a link in its place (also one the system does not report as
// one, as Wine's Unix links), or a junction standing for it. What lies above
// it is not judged: the folders above are the administrator's to place.
bool reachedThroughLink(const std::string& folder, HANDLE opened);

// `folder` as found (ExistingFolder; namedByUs is the caller's to fill),
// walked through handles opened relative to their folder's and never
// through a link. A folder whose entries cannot all be read is not all ours.
ExistingFolder examineFolder(const std::string& folder, RightsKept kept);

// Makes everything in the existing `folder` ours, before anything else
// touches it: the folder itself gets owner Administrators and `rights`, and
// every folder and file inside owner Administrators and those rights handed
// down. A link inside is removed, never followed, and so is the name of a
// file that has others (a hard link to a file elsewhere keeps its content
// there). Walked as examineFolder walks. Fails with kFileSystem and the
// Win32 error at the first entry that cannot be made ours; `folder` itself
// a link is refused.
Result takeOverFolder(const std::string& folder, FolderRights rights);
