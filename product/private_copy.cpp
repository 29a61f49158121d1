/*
 * Makes a copy of a program that is held against change, and clears away copies that earlier runs
 * left. make() creates the folder, lets writeCopy fill a new file and close it, then reopens that
 * file under a lasting hold and compares identities, since no handle guards the file between the
 * two opens. The two removal functions need no PrivateCopy; they delete what they can and pass
 * over the rest without reporting it.
 */
#include "product/private_copy.h"

#include <memory>
#include <vector>

#include "base/wide_text.h"
#include "system/folder_rights.h"

namespace {

constexpr DWORD kChunk = 1 << 20;

// Volume serial number and file index together identify a file whatever its name; an equal path
// alone would not show that the file was swapped.
bool sameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

}  // namespace

bool PrivateCopy::writeCopy(const std::wstring& source, const std::wstring& target,
                            BY_HANDLE_FILE_INFORMATION& written) {
  // Not shared for writing, so nobody can open the source to write while it is being copied.
  const ScopedHandle from(CreateFileW(source.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!from) return false;
  // New, unshared, with the folder's rights.
  const ScopedHandle to(CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                    nullptr));
  if (!to) return false;
  const auto buffer = std::make_unique<char[]>(kChunk);
  for (;;) {
    DWORD read = 0;
    if (!ReadFile(from.get(), buffer.get(), kChunk, &read, nullptr)) return false;
    if (read == 0) break;
    DWORD done = 0;
    if (!WriteFile(to.get(), buffer.get(), read, &done, nullptr) || done != read) return false;
  }
  // Taken from the writing handle, so it describes the file just filled and not whatever bears the
  // name later.
  return GetFileInformationByHandle(to.get(), &written) != FALSE;
}

bool PrivateCopy::make(const std::string& source, const std::string& folder, const std::string& name,
                       bool deleteOnClose) {
  held_.reset();
  path_.clear();
  // Returns before the clean-up at the end, which would otherwise delete from a folder this call
  // did not make.
  if (!makeNewProtectedFolder(folder, FolderRights::kAdministrators).ok()) return false;
  const std::wstring wideFolder = toWide(CP_UTF8, folder);
  const std::wstring target = wideFolder + L"\\" + toWide(CP_UTF8, name);
  BY_HANDLE_FILE_INFORMATION written{};
  if (writeCopy(toWide(CP_UTF8, source), target, written)) {
    // The writer is closed: a program cannot start from a file open for
    // writing. Only administrators could come in between; the file held
    // must still be the one written.
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself rather than its target, so that the
    // attribute check below can see it.
    held_.reset(CreateFileW(target.c_str(), GENERIC_READ | DELETE, FILE_SHARE_READ, &inheritable, OPEN_EXISTING,
                            FILE_FLAG_OPEN_REPARSE_POINT | (deleteOnClose ? FILE_FLAG_DELETE_ON_CLOSE : 0),
                            nullptr));
    BY_HANDLE_FILE_INFORMATION opened{};
    if (held_ && GetFileInformationByHandle(held_.get(), &opened) && sameFile(opened, written) &&
        (opened.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
      path_ = folder + "\\" + name;
      return true;
    }
    // Must close before the deletion below: this handle is not shared for deleting and would block
    // it.
    held_.reset();
  }
  DeleteFileW(target.c_str());
  RemoveDirectoryW(wideFolder.c_str());
  return false;
}

void removeLeftCopies(const std::string& folder) {
  const std::wstring base = toWide(CP_UTF8, folder) + L"\\";
  WIN32_FIND_DATAW entry{};
  const ScopedFind find(FindFirstFileW((base + L"*").c_str(), &entry));
  if (!find) return;
  do {
    const std::wstring name = entry.cFileName;
    if (name == L"." || name == L".." || (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) continue;
    const std::wstring path = base + name;
    // A link's target is not searched. Only files directly in the copy's folder are deleted; if it
    // also holds a subfolder, RemoveDirectoryW fails and the folder stays.
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
      WIN32_FIND_DATAW inner{};
      const ScopedFind files(FindFirstFileW((path + L"\\*").c_str(), &inner));
      if (files) {
        do {
          // One that still runs refuses, and waits for the next time.
          if ((inner.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) DeleteFileW((path + L"\\" + inner.cFileName).c_str());
        } while (FindNextFileW(files.get(), &inner));
      }
    }
    RemoveDirectoryW(path.c_str());  // a link itself; a folder once empty
  } while (FindNextFileW(find.get(), &entry));
}

void removeCopiesLeftInTemp(const std::string& temp, const std::string& prefix, const std::string& name) {
  const std::wstring base = toWide(CP_UTF8, temp) + L"\\";
  const std::wstring file = toWide(CP_UTF8, name);
  // The names are gathered and the search closed before anything is deleted, so that deletions do
  // not disturb the listing.
  std::vector<std::wstring> found;
  {
    WIN32_FIND_DATAW entry{};
    const ScopedFind find(FindFirstFileW((base + toWide(CP_UTF8, prefix) + L"*").c_str(), &entry));
    if (!find) return;
    do {
      found.emplace_back(entry.cFileName);
    } while (FindNextFileW(find.get(), &entry));
  }
  for (const std::wstring& entry : found) {
    // Not shared for deleting: nobody renames it or swaps it meanwhile.
    const ScopedHandle held(CreateFileW((base + entry).c_str(), DELETE | FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION information{};
    if (!held || !GetFileInformationByHandle(held.get(), &information)) continue;
    // A link to a folder carries both attributes and does not count as a folder here: nothing is
    // opened through it, and the link itself is deleted below.
    const bool folder = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                        (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
    if (folder) {
      DWORD error = ERROR_SUCCESS;
      const ScopedHandle inside(openInFolder(held.get(), file, DELETE | FILE_READ_ATTRIBUTES,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, error));
      BY_HANDLE_FILE_INFORMATION innerInformation{};
      // One that still runs refuses, and waits for the next time.
      if (inside && GetFileInformationByHandle(inside.get(), &innerInformation) &&
          ((innerInformation.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
           (innerInformation.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)) {
        // `inside` closes at the end of the enclosing block, before the folder's own deletion is
        // tried; until then the folder would not count as empty.
        deleteThroughHandle(inside.get());
      }
    }
    // A file, a link, or the folder once empty (otherwise it refuses).
    deleteThroughHandle(held.get());
  }
}
