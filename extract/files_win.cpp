// Windows file creation for extraction: ANSI calls, as everywhere in the
// installer.
#include <windows.h>
#include <zip.h>

#include <string>

#include "base/win_handles.h"
#include "extract/files.h"

namespace files {
namespace {

// A conversion to UTF-16 through `codePage`; empty on failure (and for an
// empty text, which callers never convert).
std::wstring toWide(UINT codePage, std::string_view text) {
  if (text.empty()) return std::wstring();
  const int size = static_cast<int>(text.size());
  const int length =
      MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (length <= 0) return std::wstring();
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), length);
  return wide;
}

bool isAscii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

bool fromWide(UINT codePage, const std::wstring& wide, std::string& text) {
  if (wide.empty()) {
    text.clear();
    return true;
  }
  const int size = static_cast<int>(wide.size());
  // Without best fit, and with a check that no default character was put in:
  // a look-alike such as U+FF0F for "/" must never become a separator. UTF-8
  // (also as the ANSI code page, which Windows 10 allows) takes neither.
  const bool utf8 = codePage == CP_UTF8 || (codePage == CP_ACP && GetACP() == CP_UTF8);
  const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
  BOOL lossy = FALSE;
  BOOL* lossyOut = utf8 ? nullptr : &lossy;
  const int length =
      WideCharToMultiByte(codePage, flags, wide.data(), size, nullptr, 0, nullptr, lossyOut);
  if (length <= 0 || lossy) return false;
  std::string converted(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(codePage, flags, wide.data(), size, converted.data(), length, nullptr,
                      lossyOut);
  if (lossy) return false;
  text = std::move(converted);
  return true;
}

FILETIME toFileTime(uint64_t value) {
  FILETIME time;
  time.dwLowDateTime = static_cast<DWORD>(value & 0xFFFFFFFFu);
  time.dwHighDateTime = static_cast<DWORD>(value >> 32);
  return time;
}

}  // namespace

size_t findSeparator(std::string_view path, size_t from) {
  for (size_t at = from; at < path.size(); ++at) {
    if (path[at] == '\\' || path[at] == '/') return at;
    if (IsDBCSLeadByte(static_cast<BYTE>(path[at]))) ++at;  // and its second byte
  }
  return std::string_view::npos;
}

size_t pathLength(std::string_view path) {
  if (path.empty()) return 0;
  const int length =
      MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
  return length > 0 ? static_cast<size_t>(length) : path.size();
}

// Every ANSI code page holds ASCII as it is.
bool legacyNameToUtf8(std::string& name) {
  if (isAscii(name)) return true;
  const std::wstring wide = toWide(CP_ACP, name);
  return !wide.empty() && fromWide(CP_UTF8, wide, name);
}

bool utf8ToSystemText(std::string& text) {
  if (isAscii(text)) return true;
  const std::wstring wide = toWide(CP_UTF8, text);
  return !wide.empty() && fromWide(CP_ACP, wide, text);
}

zip_source* openArchiveFile(const std::string& path, zip_error* error) {
  // zip_source_file_create would take the path for UTF-8.
  return zip_source_win32a_create(path.c_str(), 0, -1, error);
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

bool makeFolder(const std::string& path) {
  // Made now or found: either way it must be a real folder. A junction or a
  // link in its place would take every file below it elsewhere.
  (void)CreateDirectoryA(path.c_str(), nullptr);
  return isRealFolder(GetFileAttributesA(path.c_str()));
}

void OutputFileTraits::close(Handle handle) noexcept { HandleTraits::close(handle); }

OutputFile createOutputFile(const std::string& path, uint32_t attributes) {
  DWORD flags = attributes & (kReadOnly | kHidden | kSystem | kArchive);
  if (flags == 0) flags = FILE_ATTRIBUTE_NORMAL;
  // What is there goes first: a read-only file of the last version loses
  // that bit, a link goes itself (never what it points to), and a second
  // name of a file elsewhere only loses this name. The new file is then
  // made new, so nothing is written through a name that existed.
  const DWORD existing = GetFileAttributesA(path.c_str());
  if (existing != INVALID_FILE_ATTRIBUTES) {
    if ((existing & FILE_ATTRIBUTE_DIRECTORY) != 0) return OutputFile();
    if ((existing & FILE_ATTRIBUTE_READONLY) != 0) {
      SetFileAttributesA(path.c_str(), existing & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    }
    if (!DeleteFileA(path.c_str())) return OutputFile();
  }
  // No sharing: nobody reads a half-written file.
  return OutputFile(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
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
