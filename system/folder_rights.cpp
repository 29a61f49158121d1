#include "system/folder_rights.h"

#include <winternl.h>
#include <aclapi.h>
#include <sddl.h>

#include <memory>
#include <vector>

#include "base/formatted.h"
#include "base/wide_text.h"
#include "base/win_handles.h"
#include "system/utilities.h"

namespace {

// Read and run: FILE_GENERIC_READ | FILE_GENERIC_EXECUTE; read alone:
// FILE_GENERIC_READ.
struct Grant {
  const wchar_t* trustee;  // SDDL's name for it
  const wchar_t* access;
  bool handedDown;  // to what is made inside
};
constexpr Grant kSystem{L"SY", L"FA", true};
constexpr Grant kAdministrators{L"BA", L"FA", true};

std::vector<Grant> grantsOf(FolderRights rights) {
  switch (rights) {
    case FolderRights::kProduct: return {kSystem, kAdministrators, {L"BU", L"0x1200a9", true}};
    case FolderRights::kAdministrators: return {kSystem, kAdministrators};
    case FolderRights::kData: return {kSystem, kAdministrators, {L"BU", L"0x1200a9", false}};
    case FolderRights::kLogs: return {kSystem, kAdministrators, {L"BU", L"0x120089", true}};
  }
  return {kSystem, kAdministrators};
}

// Where in a protected folder's tree a descriptor goes.
enum class Place { kTop, kFolderInside, kFileInside };

// The descriptor for `place` in a folder of `rights`: the folder's own,
// or what the system would hand down to a folder or file made inside it.
ScopedSecurityDescriptor descriptorFor(FolderRights rights, Place place) {
  std::wstring text = place == Place::kTop ? L"O:BAD:P" : L"O:BAD:AI";
  for (const Grant& grant : grantsOf(rights)) {
    const wchar_t* flags = L"";
    if (place == Place::kTop) {
      flags = grant.handedDown ? L"OICI" : L"";
    } else if (!grant.handedDown) {
      continue;
    } else {
      flags = place == Place::kFolderInside ? L"OICIID" : L"ID";
    }
    text += std::wstring(L"(A;") + flags + L";" + grant.access + L";;;" + grant.trustee + L")";
  }
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(text.c_str(), SDDL_REVISION_1, &descriptor, nullptr)) {
    return ScopedSecurityDescriptor();
  }
  return ScopedSecurityDescriptor(descriptor);
}

// Callers pass GetLastError() as an argument, so the code is read before the formatting here could
// change it.
Result folderFailure(const char* what, const std::string& folder, DWORD error) {
  return Result::failure(ErrorCode::kFileSystem, formatted("%s %s", what, folder.c_str()), ErrorSource::kWin32,
                         error);
}

// A volume that keeps no rights (FAT on a memory stick) has none to set.
bool keepsNoRights(HANDLE handle) {
  DWORD volumeFlags = 0;
  return GetVolumeInformationByHandleW(handle, nullptr, 0, nullptr, nullptr, &volumeFlags, nullptr, 0) &&
         (volumeFlags & FILE_PERSISTENT_ACLS) == 0;
}

// Sets owner and list at once, on what the handle holds and nothing else:
// SetSecurityInfo would also walk the folder's tree by name to hand the
// list down, through whatever it meets there.
DWORD setRights(HANDLE handle, PSECURITY_DESCRIPTOR descriptor) {
  if (SetKernelObjectSecurity(handle, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, descriptor)) {
    return ERROR_SUCCESS;
  }
  const DWORD error = GetLastError();
  return keepsNoRights(handle) ? ERROR_SUCCESS : error;
}

bool isLinkOrNoFolder(const BY_HANDLE_FILE_INFORMATION& information) {
  return (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
         (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

Result makeFolder(const std::string& folder, FolderRights rights, bool takeExisting) {
  const std::wstring wide = toWide(CP_UTF8, folder);
  if (wide.empty()) return folderFailure("cannot name", folder, ERROR_INVALID_NAME);
  const ScopedSecurityDescriptor descriptor = descriptorFor(rights, Place::kTop);
  if (!descriptor) return folderFailure("no rights for", folder, GetLastError());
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
  if (isLinkOrNoFolder(information)) return folderFailure("not a real folder:", folder, ERROR_DIRECTORY);
  // The owner too: whoever made the folder first could otherwise give
  // themselves the rights back.
  const DWORD set = setRights(handle.get(), descriptor.get());
  return set == ERROR_SUCCESS ? Result::success() : folderFailure("cannot set the rights of", folder, set);
}

// Backup and restore let an administrator read and change what a user shut
// them out of; take-ownership lets the owner change. Turned on for this
// process while a folder is taken over, and back to what they were after.
class OwnershipPrivileges {
 public:
  OwnershipPrivileges() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return;
    token_.reset(token);
    struct {
      DWORD count;
      LUID_AND_ATTRIBUTES privileges[3];
    } wanted{};
    for (const wchar_t* name : {L"SeBackupPrivilege", L"SeRestorePrivilege", L"SeTakeOwnershipPrivilege"}) {
      LUID luid{};
      if (!LookupPrivilegeValueW(nullptr, name, &luid)) continue;
      wanted.privileges[wanted.count++] = {luid, SE_PRIVILEGE_ENABLED};
    }
    previous_.resize(sizeof wanted);
    DWORD size = 0;
    if (!AdjustTokenPrivileges(token_.get(), FALSE, reinterpret_cast<TOKEN_PRIVILEGES*>(&wanted),
                               static_cast<DWORD>(previous_.size()),
                               reinterpret_cast<TOKEN_PRIVILEGES*>(previous_.data()), &size)) {
      previous_.clear();
    }
  }
  ~OwnershipPrivileges() {
    if (!previous_.empty()) {
      closeKeepingError([this] {
        AdjustTokenPrivileges(token_.get(), FALSE, reinterpret_cast<TOKEN_PRIVILEGES*>(previous_.data()), 0, nullptr,
                              nullptr);
      });
    }
  }
  OwnershipPrivileges(const OwnershipPrivileges&) = delete;
  OwnershipPrivileges& operator=(const OwnershipPrivileges&) = delete;

 private:
  ScopedHandle token_;
  std::vector<BYTE> previous_;
};

// What an entry of a folder listing says.
struct Entry {
  std::wstring name;
  DWORD attributes = 0;
};

// The entries of the folder open as `folder` (with FILE_LIST_DIRECTORY),
// "." and ".." left out; false when they cannot all be read.
bool entriesOf(HANDLE folder, std::vector<Entry>& entries) {
  constexpr DWORD kBufferSize = 64 * 1024;
  const auto buffer = std::make_unique<LONGLONG[]>(kBufferSize / sizeof(LONGLONG));
  for (FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;; kind = FileIdBothDirectoryInfo) {
    if (!GetFileInformationByHandleEx(folder, kind, buffer.get(), kBufferSize)) {
      return GetLastError() == ERROR_NO_MORE_FILES;
    }
    auto* at = reinterpret_cast<const BYTE*>(buffer.get());
    for (;;) {
      const auto* info = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(at);
      std::wstring name(info->FileName, info->FileNameLength / sizeof(wchar_t));
      if (name != L"." && name != L"..") entries.push_back({std::move(name), info->FileAttributes});
      if (info->NextEntryOffset == 0) break;
      at += info->NextEntryOffset;
    }
  }
}

}  // namespace

HANDLE openInFolder(HANDLE folder, const std::wstring& name, ACCESS_MASK access, ULONG share, DWORD& error) {
  UNICODE_STRING text{};
  text.Buffer = const_cast<PWSTR>(name.c_str());
  text.Length = text.MaximumLength = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  OBJECT_ATTRIBUTES attributes{};
  InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, folder, nullptr);
  IO_STATUS_BLOCK status{};
  HANDLE opened = nullptr;
  const NTSTATUS result =
      NtOpenFile(&opened, access | SYNCHRONIZE, &attributes, &status, share,
                 FILE_OPEN_REPARSE_POINT | FILE_OPEN_FOR_BACKUP_INTENT | FILE_SYNCHRONOUS_IO_NONALERT);
  if (result < 0) {
    error = RtlNtStatusToDosError(result);
    return nullptr;
  }
  return opened;
}

bool deleteThroughHandle(HANDLE handle) {
  FILE_DISPOSITION_INFO disposition{TRUE};
  return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition) != FALSE;
}

namespace {

// The whole path, "\\?\"-prefixed: a tree a user made may be deeper than
// MAX_PATH.
std::wstring longPath(const std::string& path) {
  const std::wstring wide = toWide(CP_UTF8, path);
  if (wide.size() >= 2 && wide[0] == L'\\' && wide[1] == L'\\') {
    return wide.size() > 2 && wide[2] == L'?' ? wide : L"\\\\?\\UNC\\" + wide.substr(2);
  }
  return wide.empty() ? wide : L"\\\\?\\" + wide;
}

// A folder deeper than this is nobody's product.
constexpr int kMaxDepth = 64;

struct Examination {
  RightsKept kept;
  ExistingFolder found;
  bool done() const { return !found.allOurs && found.holdsFiles; }
};

void examineInside(HANDLE folder, int depth, Examination& exam) {
  std::vector<Entry> entries;
  if (depth > kMaxDepth || !entriesOf(folder, entries)) {
    exam.found.allOurs = false;
    exam.found.holdsFiles = true;  // what cannot be seen may be anything
    return;
  }
  for (const Entry& entry : entries) {
    if (exam.done()) return;
    const bool link = (entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    const bool isFolder = !link && (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (!isFolder) exam.found.holdsFiles = true;
    DWORD error = ERROR_SUCCESS;
    const ScopedHandle inside(openInFolder(folder, entry.name,
                                         READ_CONTROL | FILE_READ_ATTRIBUTES | (isFolder ? FILE_LIST_DIRECTORY : 0),
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, error));
    BY_HANDLE_FILE_INFORMATION information{};
    if (!inside || !GetFileInformationByHandle(inside.get(), &information) ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
        (!isFolder && information.nNumberOfLinks > 1) || !isOurs(rightsOf(inside.get()), exam.kept, false)) {
      exam.found.allOurs = false;
      if (!inside) exam.found.holdsFiles = true;
      continue;
    }
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      examineInside(inside.get(), depth + 1, exam);
    } else {
      exam.found.holdsFiles = true;
    }
  }
}

Result takeOverInside(HANDLE folder, const std::string& path, int depth, PSECURITY_DESCRIPTOR folderRights,
                      PSECURITY_DESCRIPTOR fileRights) {
  std::vector<Entry> entries;
  if (depth > kMaxDepth) return folderFailure("too deep to take over:", path, ERROR_FILENAME_EXCED_RANGE);
  if (!entriesOf(folder, entries)) return folderFailure("cannot list", path, GetLastError());
  for (const Entry& entry : entries) {
    const std::string inner = path + "\\" + toUtf8(entry.name);
    // Not shared for deleting: nobody renames it, or swaps it for a link,
    // while it is made ours.
    DWORD error = ERROR_SUCCESS;
    const ScopedHandle inside(openInFolder(
        folder, entry.name, READ_CONTROL | WRITE_DAC | WRITE_OWNER | DELETE | FILE_READ_ATTRIBUTES | FILE_LIST_DIRECTORY,
        FILE_SHARE_READ | FILE_SHARE_WRITE, error));
    BY_HANDLE_FILE_INFORMATION information{};
    if (!inside) return folderFailure("cannot open", inner, error);
    if (!GetFileInformationByHandle(inside.get(), &information)) {
      return folderFailure("cannot examine", inner, GetLastError());
    }
    const bool isFolder = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const bool link = (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if (link || (!isFolder && information.nNumberOfLinks > 1)) {
      // The link itself, or this one name of a file that lives elsewhere too.
      if (!deleteThroughHandle(inside.get())) return folderFailure("cannot remove the link", inner, GetLastError());
      continue;
    }
    if (const DWORD set = setRights(inside.get(), isFolder ? folderRights : fileRights); set != ERROR_SUCCESS) {
      return folderFailure("cannot set the rights of", inner, set);
    }
    if (isFolder) {
      if (Result below = takeOverInside(inside.get(), inner, depth + 1, folderRights, fileRights); !below.ok()) {
        return below;
      }
    }
  }
  return Result::success();
}

std::wstring finalPathOf(HANDLE handle) {
  std::wstring path(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    const DWORD length = GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(length + 1);
  }
  return {};
}

bool sameText(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

}  // namespace

bool reachedThroughLink(const std::string& folder, HANDLE opened) {
  const std::wstring wide = longPath(folder);
  const size_t cut = wide.find_last_of(L'\\');
  if (cut == std::wstring::npos || cut + 1 >= wide.size()) return true;
  const ScopedHandle parent(CreateFileW(wide.substr(0, cut + 1).c_str(), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!parent) return true;
  std::wstring expected = finalPathOf(parent.get());
  const std::wstring found = finalPathOf(opened);
  if (expected.empty() || found.empty()) return true;
  if (expected.back() != L'\\') expected += L'\\';
  return !sameText(expected + wide.substr(cut + 1), found);
}

PSECURITY_DESCRIPTOR folderRightsDescriptor(FolderRights rights) { return descriptorFor(rights, Place::kTop).take(); }

Result makeProtectedFolder(const std::string& folder, FolderRights rights) { return makeFolder(folder, rights, true); }

Result makeNewProtectedFolder(const std::string& folder, FolderRights rights) {
  // Success here means that this call created the folder; one already there keeps its rights and
  // gives ERROR_ALREADY_EXISTS.
  return makeFolder(folder, rights, false);
}

RightsFacts rightsOf(HANDLE handle) {
  RightsFacts facts;
  PSID owner = nullptr;
  PACL list = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                      nullptr, &list, nullptr, &descriptor) != ERROR_SUCCESS) {
    return facts;
  }
  const ScopedSecurityDescriptor held(descriptor);
  const auto trusteeFor = [](PSID sid) {
    LPWSTR text = nullptr;
    if (sid == nullptr || !ConvertSidToStringSidW(sid, &text)) return Trustee::kOther;
    const Trustee trustee = trusteeOf(toUtf8(text));
    LocalFree(text);
    return trustee;
  };
  facts.read = true;
  facts.owner = trusteeFor(owner);
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  facts.listProtected =
      GetSecurityDescriptorControl(descriptor, &control, &revision) && (control & SE_DACL_PROTECTED) != 0;
  facts.hasList = list != nullptr;
  for (DWORD i = 0; facts.hasList && i < list->AceCount; ++i) {
    void* raw = nullptr;
    if (!GetAce(list, i, &raw)) {
      facts.read = false;
      break;
    }
    const auto* header = static_cast<const ACE_HEADER*>(raw);
    // Entries of every other kind (object and callback ones) count as what
    // they may allow.
    const bool denies = header->AceType == ACCESS_DENIED_ACE_TYPE;
    const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(raw);
    const PSID sid = header->AceType == ACCESS_ALLOWED_ACE_TYPE || denies
                         ? reinterpret_cast<PSID>(const_cast<DWORD*>(&allowed->SidStart))
                         : nullptr;
    facts.entries.push_back(
        {trusteeFor(sid), !denies, allowed->Mask, sid != nullptr && owner != nullptr && EqualSid(sid, owner)});
  }
  return facts;
}

RightsKept volumeKeepsRights(const std::string& folder) {
  const ScopedSecurityDescriptor ours = descriptorFor(FolderRights::kAdministrators, Place::kTop);
  if (!ours) return RightsKept::kYes;
  SECURITY_ATTRIBUTES attributes{sizeof attributes, ours.get(), FALSE};
  const std::wstring probe = longPath(folder + "\\.korvane-rights-" + randomName(12));
  const ScopedHandle file(CreateFileW(probe.c_str(), READ_CONTROL | DELETE, 0, &attributes, CREATE_NEW,
                                      FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE,
                                      nullptr));
  if (!file) return RightsKept::kYes;
  const RightsFacts facts = rightsOf(file.get());
  return facts.read && facts.owner == Trustee::kAdministrators && facts.listProtected ? RightsKept::kYes
                                                                                        : RightsKept::kNo;
}

ExistingFolder examineFolder(const std::string& folder, RightsKept kept) {
  Examination exam{kept, {}};
  const ScopedHandle root(CreateFileW(longPath(folder).c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES | FILE_LIST_DIRECTORY,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!root) {
    const DWORD error = GetLastError();
    exam.found.exists = error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
    // There, but not to be opened: nothing of it can be judged ours.
    exam.found.holdsFiles = exam.found.exists;
    return exam.found;
  }
  exam.found.exists = true;
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(root.get(), &information) || isLinkOrNoFolder(information) ||
      reachedThroughLink(folder, root.get())) {
    exam.found.link = true;
    return exam.found;
  }
  exam.found.allOurs = isOurs(rightsOf(root.get()), kept, true);
  examineInside(root.get(), 1, exam);
  return exam.found;
}

Result takeOverFolder(const std::string& folder, FolderRights rights) {
  const ScopedSecurityDescriptor top = descriptorFor(rights, Place::kTop);
  const ScopedSecurityDescriptor folders = descriptorFor(rights, Place::kFolderInside);
  const ScopedSecurityDescriptor files = descriptorFor(rights, Place::kFileInside);
  if (!top || !folders || !files) return folderFailure("no rights for", folder, GetLastError());
  const OwnershipPrivileges privileges;
  // Held unshared for deleting from here to the end: nobody renames the
  // folder or anything above it meanwhile.
  const ScopedHandle root(CreateFileW(longPath(folder).c_str(),
                                      READ_CONTROL | WRITE_DAC | WRITE_OWNER | FILE_READ_ATTRIBUTES | FILE_LIST_DIRECTORY,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!root) return folderFailure("cannot open", folder, GetLastError());
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(root.get(), &information)) {
    return folderFailure("cannot examine", folder, GetLastError());
  }
  if (isLinkOrNoFolder(information) || reachedThroughLink(folder, root.get())) {
    return folderFailure("not a real folder:", folder, ERROR_DIRECTORY);
  }
  // The top first: from then on nobody else may add anything.
  if (const DWORD set = setRights(root.get(), top.get()); set != ERROR_SUCCESS) {
    return folderFailure("cannot set the rights of", folder, set);
  }
  return takeOverInside(root.get(), folder, 1, folders.get(), files.get());
}
