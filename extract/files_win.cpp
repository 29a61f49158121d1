// Windows file creation for extraction. Paths below the base folder are
// UTF-8 and go to the wide-character calls, so every name a package can
// carry is written exactly, whatever the system's code page.
#include <windows.h>
#include <zip.h>

#include <string>

#include "base/wide_text.h"
#include "base/win_handles.h"
#include "extract/files.h"

namespace files {
namespace {

bool isAscii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// The wide form of a UTF-8 path; empty when it is not valid UTF-8.
std::wstring widePath(const std::string& path) { return toWide(CP_UTF8, path); }

FILETIME toFileTime(uint64_t value) {
  FILETIME time;
  time.dwLowDateTime = static_cast<DWORD>(value & 0xFFFFFFFFu);
  time.dwHighDateTime = static_cast<DWORD>(value >> 32);
  return time;
}

}  // namespace

size_t findSeparator(std::string_view path, size_t from) {
  const size_t at = path.find_first_of("\\/", from);
  return at == std::string_view::npos ? std::string_view::npos : at;
}

size_t pathLength(std::string_view path) {
  if (path.empty()) return 0;
  const std::wstring wide = toWide(CP_UTF8, path);
  return wide.empty() ? path.size() : wide.size();
}

// Every ANSI code page holds ASCII as it is.
bool systemTextToUtf8(std::string& text) {
  if (isAscii(text)) return true;
  const std::wstring wide = toWide(CP_ACP, text);
  if (wide.empty()) return false;
  text = toUtf8(wide);
  return !text.empty();
}

zip_source* openArchiveFile(const std::string& path, zip_error* error) {
  const std::wstring wide = widePath(path);
  if (wide.empty()) {
    zip_error_set(error, ZIP_ER_OPEN, 0);
    return nullptr;
  }
  return zip_source_win32w_create(wide.c_str(), 0, -1, error);
}

zip_source* openArchiveFile(NativeFile file, zip_error* error) {
  HANDLE duplicate = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), file, GetCurrentProcess(), &duplicate, 0, FALSE,
                       DUPLICATE_SAME_ACCESS)) {
    zip_error_set(error, ZIP_ER_OPEN, 0);
    return nullptr;
  }
  // libzip closes the handle with the source, but not when it makes none.
  zip_source* source = zip_source_win32handle_create(duplicate, 0, -1, error);
  if (source == nullptr) HandleTraits::close(duplicate);
  return source;
}

bool makeFolder(const std::string& path, bool* madeNow) {
  // Made now or found: either way it must be a real folder. A junction or a
  // link in its place would take every file below it elsewhere.
  const std::wstring wide = widePath(path);
  if (wide.empty()) return false;
  const bool made = CreateDirectoryW(wide.c_str(), nullptr) != FALSE;
  if (madeNow != nullptr) *madeNow = made;
  return isRealFolder(GetFileAttributesW(wide.c_str()));
}

void OutputFileTraits::close(Handle handle) noexcept { HandleTraits::close(handle); }

OutputFile createOutputFile(const std::string& path, uint32_t attributes) {
  DWORD flags = attributes & (kReadOnly | kHidden | kSystem | kArchive);
  if (flags == 0) flags = FILE_ATTRIBUTE_NORMAL;
  // What is there goes first: a read-only file of the last version loses
  // that bit, a link goes itself (never what it points to), and a second
  // name of a file elsewhere only loses this name. The new file is then
  // made new, so nothing is written through a name that existed.
  const std::wstring wide = widePath(path);
  if (wide.empty()) return OutputFile();
  const DWORD existing = GetFileAttributesW(wide.c_str());
  if (existing != INVALID_FILE_ATTRIBUTES) {
    if ((existing & FILE_ATTRIBUTE_DIRECTORY) != 0) return OutputFile();
    if ((existing & FILE_ATTRIBUTE_READONLY) != 0) {
      SetFileAttributesW(wide.c_str(), existing & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    }
    if (!DeleteFileW(wide.c_str())) return OutputFile();
  }
  // No sharing: nobody reads a half-written file.
  return OutputFile(CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                flags | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

bool writeOutput(OutputFile& file, const char* data, size_t size) {
  while (size > 0) {
    const DWORD chunk = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(file.get(), data, chunk, &written, nullptr) || written == 0) return false;
    data += written;
    size -= written;
  }
  return true;
}

bool finishOutput(OutputFile& file, const FileTimes& times) {
  const FILETIME creation = toFileTime(times.creation);
  const FILETIME lastAccess = toFileTime(times.lastAccess);
  const FILETIME lastWrite = toFileTime(times.lastWrite);
  (void)SetFileTime(file.get(), times.creation != 0 ? &creation : nullptr,
                    times.lastAccess != 0 ? &lastAccess : nullptr,
                    times.lastWrite != 0 ? &lastWrite : nullptr);
  return CloseHandle(file.take()) != 0;
}

}  // namespace files
