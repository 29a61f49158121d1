// What extraction needs from the platform: the archive file, folders, output
// files and the system's form of entry names. files_win.cpp is the only file
// of extract/ that includes windows.h; files_posix.cpp stands in for it in
// the native build, so that the same extraction runs under the sanitizers.
//
// What comes from outside (the archive's path, the base folder as the caller
// gives it) is narrow text in the system's code page: the ANSI code page on
// Windows, bytes on POSIX. Below the base folder every path is UTF-8, the
// form entry names come in, so that a name the ANSI code page cannot hold
// (Japanese on a Western system, an emoji anywhere) is still written as it
// is: Windows converts them for the wide-character calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/scoped.h"

struct zip_source;
struct zip_error;

namespace files {

#ifdef _WIN32
inline constexpr char kSeparator = '\\';
#else
inline constexpr char kSeparator = '/';
#endif

// The first separator of the UTF-8 `path` at or after `from`, or npos. On
// Windows both "\\" and "/". No byte of a multi-byte character is either.
size_t findSeparator(std::string_view path, size_t from = 0);

// The platform's path limit, in characters, without the terminating zero.
inline constexpr size_t kMaxPath = 259;

// The length of the UTF-8 `path` as the path limit counts it: UTF-16 units
// on Windows (two for a character beyond U+FFFF), characters on POSIX.
size_t pathLength(std::string_view path);

// Converts a ZIP entry name not flagged as UTF-8, which is in the maker's
// code page, to UTF-8; on Windows that code page is taken to be the
// system's. False when it is not valid there. POSIX keeps the bytes.
bool systemTextToUtf8(std::string& text);

// Opens the archive file for libzip, reading only. Null on failure, with
// `error` set.
zip_source* openArchiveFile(const std::string& path, zip_error* error);

// Makes one folder (UTF-8); its parent must exist. True when `path` is a real folder
// afterwards, whether made now (`madeNow`, when given, says so) or before: a
// junction, a symbolic link or a mount point there is refused, never
// followed.
bool makeFolder(const std::string& path, bool* madeNow = nullptr);

// Windows' file attribute bits, the ones an entry carries.
inline constexpr uint32_t kReadOnly = 0x01;
inline constexpr uint32_t kHidden = 0x02;
inline constexpr uint32_t kSystem = 0x04;
inline constexpr uint32_t kFolder = 0x10;
inline constexpr uint32_t kArchive = 0x20;
inline constexpr uint32_t kReparsePoint = 0x400;
inline constexpr uint32_t kNoAttributes = 0xFFFFFFFF;  // INVALID_FILE_ATTRIBUTES

// A folder that is itself, not a junction, symbolic link or mount point
// standing for one; false for kNoAttributes (nothing there).
inline bool isRealFolder(uint32_t attributes) {
  return attributes != kNoAttributes && (attributes & kFolder) != 0 && (attributes & kReparsePoint) == 0;
}

// FILETIME units: 100 ns since 1601-01-01 UTC. 0 leaves that time alone.
struct FileTimes {
  uint64_t lastAccess = 0;
  uint64_t creation = 0;
  uint64_t lastWrite = 0;
};

struct OutputFileTraits {
#ifdef _WIN32
  using Handle = void*;  // HANDLE
  static Handle invalid() noexcept {
    return reinterpret_cast<Handle>(static_cast<intptr_t>(-1));  // INVALID_HANDLE_VALUE
  }
  static bool isValid(Handle handle) noexcept { return handle != invalid() && handle != nullptr; }
#else
  using Handle = int;  // file descriptor
  static Handle invalid() noexcept { return -1; }
  static bool isValid(Handle handle) noexcept { return handle >= 0; }
#endif
  static void close(Handle handle) noexcept;  // keeps the caller's last error
};
using OutputFile = Scoped<OutputFileTraits>;
// An open file of the platform: a HANDLE on Windows, a descriptor on POSIX.
using NativeFile = OutputFileTraits::Handle;

// Opens an archive for libzip through a file already open for reading:
// libzip gets (and closes) a duplicate, so `file` stays the caller's. Null
// on failure, with `error` set.
zip_source* openArchiveFile(NativeFile file, zip_error* error);

// Creates `path` (UTF-8) afresh. Whatever has that name goes first: a file (its
// read-only bit cleared), a link (itself, never its target), one name of a
// file with several (the others keep their content); a folder, or a file in
// use, refuses. The new file is created new and never through a link. It is
// open to no one else until it is closed (POSIX has no such lock).
// `attributes` are Windows' attribute bits; POSIX honours only read-only.
// Invalid on failure.
OutputFile createOutputFile(const std::string& path, uint32_t attributes);

// Writes all of `data`; false on any failure (disk full, ...).
bool writeOutput(OutputFile& file, const char* data, size_t size);

// Sets the times where the platform keeps them (best effort: a file system
// without them is no failure), then closes the file. False when closing
// reports that written data was lost.
bool finishOutput(OutputFile& file, const FileTimes& times);

}  // namespace files
