#include "product/uninstall.h"

#include <shlobj.h>
#include <tlhelp32.h>

#include <algorithm>

#include "base/ascii.h"
#include "base/product.h"
#include "base/wide_text.h"
#include "base/win_handles.h"
#include "rollback/previous_files.h"
#include "system/processes.h"
#include "system/registry_access.h"

namespace {

DWORD attributesOf(const std::string& path) {
  const std::wstring wide = toWide(CP_UTF8, path);
  return wide.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(wide.c_str());
}

// The installer meets its keys in the 32-bit view (system/registration.cpp);
// asking for that view explicitly is right for either build of ours.
constexpr REGSAM kView = KEY_WOW64_32KEY;

// A folder on the way from `root` to the entry's last component that is a
// link, or no folder at all.
bool isBehindLink(const std::string& root, const std::string& relative) {
  for (size_t at = relative.find('\\'); at != std::string::npos; at = relative.find('\\', at + 1)) {
    if (!isRealFolder(root + "\\" + relative.substr(0, at))) return true;
  }
  return false;
}

bool removeOne(const std::string& path, Removal removal, DWORD attributes) {
  const std::wstring wide = toWide(CP_UTF8, path);
  if (wide.empty()) return false;
  switch (removal) {
    case Removal::kDeleteFile:
      // Ours whatever its attributes: the package may bring read-only files.
      if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        SetFileAttributesW(wide.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
      }
      return DeleteFileW(wide.c_str()) != FALSE;
    case Removal::kRemoveFolder:
      return RemoveDirectoryW(wide.c_str()) != FALSE;  // fails unless empty
    case Removal::kRemoveLink:
      // RemoveDirectory takes a folder link away without entering it.
      return ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? RemoveDirectoryW(wide.c_str())
                                                           : DeleteFileW(wide.c_str())) != FALSE;
    case Removal::kLeave:
      break;
  }
  return false;
}

void removeEntry(const std::string& root, const ManifestEntry& entry, RemovedFiles& removed) {
  const std::string path = root + "\\" + entry.path;
  const DWORD attributes = attributesOf(path);
  if (!removeOne(path, removalFor(entry, attributes, isBehindLink(root, entry.path)), attributes)) return;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    ++removed.folders;
  } else {
    ++removed.files;
  }
}

bool deleteKeyTree(const std::string& path) {
  {
    const ScopedKey key = openKey(HKEY_LOCAL_MACHINE, path.c_str(), KEY_ALL_ACCESS | kView);
    if (!key) return false;
    // RegDeleteKeyEx refuses a key that still has subkeys.
    RegDeleteTreeA(key.get(), nullptr);
  }
  return RegDeleteKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), kView, 0) == ERROR_SUCCESS;
}

// Processes of the product's program, by terminateProcessesByName's rule: the
// key anywhere in the lower-cased file name.
std::vector<ScopedHandle> openProductProcesses() {
  std::vector<ScopedHandle> processes;
  const std::string key = toLowerAscii(kProgramName);
  const ScopedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return processes;
  PROCESSENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32First(snapshot.get(), &entry); more; more = Process32Next(snapshot.get(), &entry)) {
    if (entry.th32ProcessID == GetCurrentProcessId()) continue;
    if (toLowerAscii(entry.szExeFile).find(key) == std::string::npos) continue;
    if (ScopedHandle process{OpenProcess(SYNCHRONIZE, FALSE, entry.th32ProcessID)}) {
      processes.push_back(std::move(process));
    }
  }
  return processes;
}

}  // namespace

bool isRealFolder(const std::string& path) {
  const DWORD attributes = attributesOf(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
         (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

std::vector<ManifestEntry> readInstalledManifest(const std::string& productFolder) {
  return readInstalledList(productFolder).value_or(std::vector<ManifestEntry>());
}

void removeEntries(const std::string& productFolder, const std::vector<ManifestEntry>& entries,
                   RemovedFiles& removed) {
  if (!isRealFolder(productFolder)) return;
  for (const ManifestEntry& entry : entries) {
    if (!entry.folder) removeEntry(productFolder, entry, removed);
  }
  std::vector<const ManifestEntry*> folders;
  for (const ManifestEntry& entry : entries) {
    if (entry.folder) folders.push_back(&entry);
  }
  // A folder empties only once the folders inside it are gone.
  const auto depth = [](const ManifestEntry* entry) { return std::count(entry->path.begin(), entry->path.end(), '\\'); };
  std::stable_sort(folders.begin(), folders.end(),
                   [&](const ManifestEntry* a, const ManifestEntry* b) { return depth(a) > depth(b); });
  for (const ManifestEntry* entry : folders) removeEntry(productFolder, *entry, removed);
}

int removeLinks() {
  int removed = 0;
  for (const int folderId : {CSIDL_COMMON_DESKTOPDIRECTORY, CSIDL_COMMON_STARTMENU}) {
    wchar_t folder[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, folderId, nullptr, SHGFP_TYPE_CURRENT, folder))) continue;
    const std::wstring link = std::wstring(folder) + L"\\" + toWide(CP_UTF8, productName) + L".lnk";
    if (!DeleteFileW(link.c_str())) continue;
    ++removed;
    SHChangeNotify(SHCNE_DELETE, SHCNF_PATHW | SHCNF_FLUSH, link.c_str(), nullptr);
  }
  return removed;
}

int removeRegistryKeys() {
  const std::string name = productName;
  int removed = 0;
  for (const std::string& path :
       {"Software\\" + name, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + name}) {
    removed += deleteKeyTree(path);
  }
  return removed;
}

bool endRunningProduct(DWORD timeoutMs) {
  // Opened before they are ended: the waits are for these processes, even
  // once their ids are given to others.
  const std::vector<ScopedHandle> processes = openProductProcesses();
  terminateProcessesByName(kProgramName);
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  for (const ScopedHandle& process : processes) {
    const ULONGLONG now = GetTickCount64();
    const DWORD left = now < deadline ? static_cast<DWORD>(deadline - now) : 0;
    if (WaitForSingleObject(process.get(), left) != WAIT_OBJECT_0) return false;
  }
  return true;
}

std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW entry{};
  const ScopedFind find(FindFirstFileW(toWide(CP_UTF8, folder + "\\*").c_str(), &entry));
  if (!find) return names;
  do {
    const std::string name = toUtf8(entry.cFileName);
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileW(find.get(), &entry));
  return names;
}
