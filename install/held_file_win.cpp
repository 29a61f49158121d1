#include "install/held_file.h"

#include <windows.h>
#include <winioctl.h>

#include <utility>

#include "base/wide_text.h"

bool HeldFile::create() {
  if (file_) return false;
  // DELETE: the file goes through this handle, never by its name, which by
  // then could stand for something else.
  const std::wstring path = toWide(CP_UTF8, path_);
  if (path.empty()) return false;
  file_.reset(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr,
                          CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  return static_cast<bool>(file_);
}

namespace {

// The existing plain file `path`, opened with `access` and shared for
// reading only; through a link only when `followLink`. Null, with the
// system's error left, otherwise.
ScopedHandle openExisting(const std::string& path, DWORD access, bool followLink) {
  const std::wstring wide = toWide(CP_UTF8, path);
  if (wide.empty()) return ScopedHandle();
  ScopedHandle opened(CreateFileW(wide.c_str(), access, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL | (followLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr));
  BY_HANDLE_FILE_INFORMATION information{};
  if (!opened || !GetFileInformationByHandle(opened.get(), &information)) return ScopedHandle();
  const DWORD refused = FILE_ATTRIBUTE_DIRECTORY | (followLink ? 0 : FILE_ATTRIBUTE_REPARSE_POINT);
  if ((information.dwFileAttributes & refused) != 0) {
    SetLastError(ERROR_ACCESS_DENIED);  // as opening a folder for reading says
    return ScopedHandle();
  }
  return opened;
}

// Deletes the file open as `file` (with DELETE access) through its handle,
// never by its name, which could stand for something else by then.
bool deleteThrough(HANDLE file) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

}  // namespace

bool HeldFile::holdGiven(std::string path) {
  if (file_) return false;
  ScopedHandle opened = openExisting(path, GENERIC_READ, true);
  if (!opened) return false;
  file_ = std::move(opened);
  path_ = std::move(path);
  given_ = true;
  return true;
}

bool HeldFile::holdKept(int64_t& size) {
  if (file_) return false;
  ScopedHandle opened = openExisting(path_, GENERIC_READ | GENERIC_WRITE | DELETE, false);
  LARGE_INTEGER end{};
  const LARGE_INTEGER none{};
  if (!opened || !SetFilePointerEx(opened.get(), none, &end, FILE_END)) return false;
  size = end.QuadPart;
  file_ = std::move(opened);
  given_ = false;
  return true;
}

bool HeldFile::removeLeft() {
  if (file_) return false;
  const std::wstring wide = toWide(CP_UTF8, path_);
  if (wide.empty()) return false;
  const ScopedHandle left(CreateFileW(wide.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!left) return GetLastError() == ERROR_FILE_NOT_FOUND;
  return deleteThrough(left.get());
}

bool HeldFile::write(const char* data, size_t size) {
  if (!file_ || given_) return false;
  while (size > 0) {
    const DWORD chunk = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(file_.get(), data, chunk, &written, nullptr) || written == 0) return false;
    data += written;
    size -= written;
  }
  return true;
}

bool HeldFile::writeAt(uint64_t offset, const char* data, size_t size) {
  LARGE_INTEGER at{};
  at.QuadPart = static_cast<LONGLONG>(offset);
  return file_ && !given_ && SetFilePointerEx(file_.get(), at, nullptr, FILE_BEGIN) && write(data, size);
}

bool HeldFile::makeSized(uint64_t size) {
  if (!file_ || given_) return false;
  // Best effort: a volume without sparse files fills the rest with zeros.
  DWORD returned = 0;
  DeviceIoControl(file_.get(), FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
  LARGE_INTEGER end{};
  end.QuadPart = static_cast<LONGLONG>(size);
  return SetFilePointerEx(file_.get(), end, nullptr, FILE_BEGIN) && SetEndOfFile(file_.get());
}

bool HeldFile::rewind() {
  const LARGE_INTEGER start{};
  return file_ && !given_ && SetFilePointerEx(file_.get(), start, nullptr, FILE_BEGIN) && SetEndOfFile(file_.get());
}

void HeldFile::discard() {
  if (!file_) return;
  if (!given_) deleteThrough(file_.get());
  file_.reset();
  given_ = false;
}
