// Our reader of ZIP archives over libzip: the six operations extraction is
// built on. Stored and deflated entries; no password is ever given, so an
// encrypted entry cannot be extracted. Each operation returns a ZipResult,
// 0 for success; describeZipResult gives every code its fixed text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/scoped.h"
#include "crypto/sha256.h"
#include "extract/files.h"
#include "extract/zip_owners.h"

struct zip;

enum ZipResult : int32_t {
  kZipOk = 0,
  kZipCannotOpen = 1,  // the archive file is missing, unreadable or not a ZIP archive
  kZipOutOfMemory = 2,
  kZipBadArgument = 3,  // no archive open, a base folder refused, an index out of range
  kZipBadName = 4,      // an entry name that cannot be written safely (see getZipEntry)
  kZipBadData = 5,      // damaged archive or entry data, or an unknown compression method
  kZipEncrypted = 6,    // the entry needs a password
  kZipCannotWrite = 7,  // a folder or file could not be created or written
};

// One entry, as getZipEntry describes it.
struct ZipEntry {
  int32_t index = 0;  // for the request with index -1: the number of entries
  // Safe relative path (see extract/entry_name.h) with the system's
  // separators, in UTF-8; at most files::kMaxPath characters as the system
  // counts them.
  std::string name;
  uint32_t attributes = 0;  // files::kReadOnly, kHidden, kSystem, kFolder, kArchive
  // Last access, creation, last write: from the NTFS extra field, else from
  // the extended timestamp, else the DOS time stands for all three.
  files::FileTimes times;
  uint32_t compressedSize = 0;  // each 0xFFFFFFFF when larger
  uint32_t uncompressedSize = 0;
  uint64_t fullSize = 0;  // the unpacked size as the archive declares it, never cut
  std::string rawName;    // as the archive stores it, neither converted nor made safe
  bool stored = false;    // kept as it is, not compressed
};

// An open archive: none when `zip` is empty.
struct ZipArchive {
  ScopedZip zip;  // discarded: the file is never changed
  std::string baseFolder;         // ends in a separator once set; empty before
  std::unique_ptr<char[]> chunk;  // reused by every extraction
  std::string lastFolder;         // the last folder known to exist, to skip making it again
  // When set, told of every file and folder below the base folder that the
  // extraction makes new, just after it is made: its path relative to the
  // base folder, with the system's separators.
  std::function<void(const std::string& relative, bool folder)> made;

  explicit operator bool() const noexcept { return static_cast<bool>(zip); }
};

// The most an archive may hold: more entries, or a larger central
// directory, and it is not opened (libzip would hold all of it in memory).
inline constexpr uint64_t kMaxZipEntries = 65535;
inline constexpr uint64_t kMaxZipDirectoryBytes = 64ull << 20;

// Reads `size` bytes at `offset` of an archive file into `bytes`; false
// when they cannot be had.
using ZipFileReader = std::function<bool(uint64_t offset, size_t size, std::string& bytes)>;

// False when an end-of-directory record near the end of an archive of
// `fileSize` bytes (its zip64 record too, where one is located) declares
// more than kMaxZipEntries entries or a central directory larger than
// kMaxZipDirectoryBytes. Every record that could be the archive's counts,
// not only the one a reader would pick; one whose directory would not fit
// before it is none.
bool zipDirectoryWithinLimits(const ZipFileReader& read, uint64_t fileSize);

// Opens the file `path` for reading, with libzip's consistency checks (the
// local headers must agree with the central directory). On failure the
// archive is none and `result` says why: kZipCannotOpen for a missing,
// unreadable, non-ZIP or inconsistent file or one beyond the limits above,
// kZipOutOfMemory.
ZipArchive openZip(const std::string& path, int32_t& result);
// The same through a file the caller holds open for reading; it stays open
// (the archive reads through a duplicate of its own). Not `wholeFile`: the
// file holds the data of some entries only (an update by ranges), and the
// local headers are not checked, which would read every entry's.
ZipArchive openZip(files::NativeFile file, int32_t& result, bool wholeFile = true);

// The fixed text of a result code, e.g. "Couldn't create/open file" for
// kZipCannotOpen.
std::string describeZipResult(int32_t result);

// Later extractions write under `folder`; a folder that ends in neither "\"
// nor "/" gets the system's separator appended. kZipBadArgument when no
// archive is open, or `folder` is empty, holds a zero byte or is longer than
// the path limit.
int32_t setZipBaseFolder(ZipArchive& archive, const std::string& folder);

// Index -1 puts the number of entries into entry.index; 0..count-1 describe
// that entry. kZipBadArgument for another index (or no archive),
// kZipBadName when the entry's name, made safe, is longer than the path
// limit or names a device, when a name flagged UTF-8 is not, or an unflagged
// one is not valid in the system's code page.
int32_t getZipEntry(ZipArchive& archive, int32_t index, ZipEntry& entry);

// Extracts entry `index` under base folder + `name` (a name from
// getZipEntry). With `expected`, the bytes written must have that SHA-256:
// kZipBadData otherwise, the file left as written. A folder entry makes its folder and any missing parents,
// the base folder included (one level: its parent must exist). A file entry
// makes the same folders, then the file: replaced if it exists, unshared
// while written, with the entry's attributes, content and times. Returns
// kZipBadArgument without an archive or base folder, kZipBadName for an
// unsafe name or a path beyond the limit, kZipEncrypted, kZipBadData (the
// file may be left partly written), kZipCannotWrite, kZipOutOfMemory.
int32_t extractZipEntry(ZipArchive& archive, int32_t index, const std::string& name,
                        const Sha256Digest* expected = nullptr);

// Takes an entry's content piece by piece, never empty; false stops.
using ZipSink = std::function<bool(const char* data, size_t size)>;

// Reads the content of entry `index`, checked against its checksum, into
// `sink`. kZipBadArgument without an archive or for an index out of range,
// kZipEncrypted, kZipBadData (what was handed over may be wrong),
// kZipCannotWrite when the sink stops, kZipOutOfMemory.
int32_t readZipEntry(ZipArchive& archive, int32_t index, const ZipSink& sink);

// The first `size` bytes of entry `index` (fewer when it is shorter) into
// `head`, unchecked: the checksum covers the whole entry. The same failures
// as readZipEntry.
int32_t readZipEntryHead(ZipArchive& archive, int32_t index, size_t size, std::string& head);

// Releases the archive (the file is not changed) and forgets the base
// folder. kZipBadArgument when none was open.
int32_t closeZip(ZipArchive& archive);
