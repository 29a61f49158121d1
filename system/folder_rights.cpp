/*
 * Makes folders whose owner and access list come from a fixed descriptor, and can put the same
 * rights on a folder already there. Both public makers run through makeFolder and differ in
 * whether an existing folder is taken over or reported as a failure. A new folder gets its rights
 * in the creating call; an existing one is opened, checked to be a real directory and changed
 * through that same handle, so the check and the change concern one object.
 */
#include "system/folder_rights.h"

#include <aclapi.h>
#include <sddl.h>

#include "base/formatted.h"
#include "base/wide_text.h"
#include "base/win_handles.h"

namespace {

using ScopedDescriptor = Scoped<NullableTraits<PSECURITY_DESCRIPTOR, &LocalFree>>;

// Read and run: FILE_GENERIC_READ | FILE_GENERIC_EXECUTE.
constexpr wchar_t kProductRights[] = L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";
// Reads as owner Administrators (O:BA), then a protected list (D:P) that takes no entries from the
// parent folder. SYSTEM and Administrators get full access, passed on to files and subfolders by
// OICI; the entry for Users in the text above is absent here.
constexpr wchar_t kAdministratorsRights[] = L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";

// Callers pass GetLastError() as an argument, so the code is read before the formatting here could
// change it.
Result folderFailure(const char* what, const std::string& folder, DWORD error) {
  return Result::failure(ErrorCode::kFileSystem, formatted("%s %s", what, folder.c_str()), ErrorSource::kWin32,
                         error);
}

Result makeFolder(const std::string& folder, FolderRights rights, bool takeExisting) {
  const std::wstring wide = toWide(CP_UTF8, folder);
  if (wide.empty()) return folderFailure("cannot name", folder, ERROR_INVALID_NAME);
  const ScopedDescriptor descriptor(folderRightsDescriptor(rights));
  if (!descriptor) return folderFailure("no rights for", folder, GetLastError());
  // Given to the creating call, so a new folder never exists, even briefly, with rights inherited
  // from its parent.
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.get(), FALSE};
  if (CreateDirectoryW(wide.c_str(), &attributes)) return Result::success();
  const DWORD error = GetLastError();
  if (error != ERROR_ALREADY_EXISTS || !takeExisting) return folderFailure("cannot make", folder, error);

  // The folder itself, never what a link there leads to.
  const ScopedHandle handle(CreateFileW(wide.c_str(), READ_CONTROL | WRITE_DAC | WRITE_OWNER,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                        nullptr));
  if (!handle) return folderFailure("cannot open", folder, GetLastError());
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(handle.get(), &information)) {
    return folderFailure("cannot examine", folder, GetLastError());
  }
  // A plain file of that name also makes CreateDirectoryW report ERROR_ALREADY_EXISTS, hence the
  // directory test; a link, opened as itself, shows the reparse attribute.
  if ((information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
      (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return folderFailure("not a real folder:", folder, ERROR_DIRECTORY);
  }
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  // `list` and `owner` will point into `descriptor`: they are not freed separately, and it must
  // outlive the SetSecurityInfo call.
  PACL list = nullptr;
  PSID owner = nullptr;
  GetSecurityDescriptorDacl(descriptor.get(), &present, &list, &defaulted);
  GetSecurityDescriptorOwner(descriptor.get(), &owner, &defaulted);
  // The owner too: whoever made the folder first could otherwise give
  // themselves the rights back.
  const DWORD set = SetSecurityInfo(handle.get(), SE_FILE_OBJECT,
                              OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION |
                                  PROTECTED_DACL_SECURITY_INFORMATION,
                              owner, nullptr, list, nullptr);
  if (set == ERROR_SUCCESS) return Result::success();
  // A volume that keeps no rights (FAT on a memory stick) has none to set.
  DWORD volumeFlags = 0;
  // When this query itself fails, the error kept in `set` is still the one reported.
  if (GetVolumeInformationByHandleW(handle.get(), nullptr, 0, nullptr, nullptr, &volumeFlags, nullptr, 0) &&
      (volumeFlags & FILE_PERSISTENT_ACLS) == 0) {
    return Result::success();
  }
  return folderFailure("cannot set the rights of", folder, set);
}

}  // namespace

// The caller owns the result and releases it with LocalFree, as ScopedDescriptor does; on null,
// makeFolder takes the reason from GetLastError().
PSECURITY_DESCRIPTOR folderRightsDescriptor(FolderRights rights) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const wchar_t* text = rights == FolderRights::kProduct ? kProductRights : kAdministratorsRights;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(text, SDDL_REVISION_1, &descriptor, nullptr)) {
    return nullptr;
  }
  return descriptor;
}

Result makeProtectedFolder(const std::string& folder, FolderRights rights) { return makeFolder(folder, rights, true); }

Result makeNewProtectedFolder(const std::string& folder, FolderRights rights) {
  // Success here means that this call created the folder; one already there keeps its rights and
  // gives ERROR_ALREADY_EXISTS.
  return makeFolder(folder, rights, false);
}
