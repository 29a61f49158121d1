// The downloaded package, checked before anything of the installed product
// is touched: a package that cannot be installed must fail while the user
// still has a working installation, not after its clean-up. What it cannot
// see is the entries' data (damage shows only when they are read); the
// caller reads the programs themselves through `archive` to check them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/product.h"
#include "base/result.h"
#include "extract/files.h"
#include "extract/zip_reader.h"
#include "release/release_manifest.h"


// Lives for one check, made on the caller's stack just before it.
struct PackageCheck {
  // Opens the package with the reader's consistency checks and checks that
  // Korvane.exe is a file at its root, that every entry's name is accepted
  // as extraction into `destFolder` would accept it, and that the sum of the
  // unpacked sizes and a margin (see kSpareBytes) fit in `freeBytes`.
  // Succeeds with `archive` left open. Otherwise fails with kPackageRefused,
  // the archive closed, and the text the extraction would have given:
  //   "OpenZip error code 02 " + zipPath + " " + the reader's text
  //                                   not a ZIP archive, cut short, inconsistent
  //   "TSetUnzipBaseDir error code03" destFolder refused
  //   "TGetZipItem error code04"      the entry count cannot be read
  //   "TUnzipItem error code05"       a name refused, it does not fit, or
  //                                   the start of an entry cannot be read
  //   "unzip error 03"                no Korvane.exe at the root, or not a file
  // A release manifest anywhere but last, deflated or too large is refused
  // as a name ("TUnzipItem error code05"); whether the package has one, and
  // what it says, is the caller's to judge.
  Result run(const std::string& zipPath, const std::string& destFolder, uint64_t freeBytes);

  // As for ZipExtractor: the package is read through this file when valid.
  files::NativeFile archiveFile = files::OutputFileTraits::invalid();
  // Entries, by the names the archive stores, whose data the package file
  // does not hold (an update by ranges: installed already as they are).
  // Their data is never read, so none of them counts among the programs.
  std::vector<std::string> keptNames;

  ZipArchive archive;
  // The entries that end up as the program and the uninstaller on disk (the
  // last of each name: extraction writes in archive order); -1 for none.
  int32_t program = -1;
  int32_t uninstaller = -1;
  // Every file entry that is a Windows program or library by its content
  // (isWindowsProgram), whatever its name: each must be the maker's.
  std::vector<int32_t> programs;
  // The names of its file entries, as they will be made below the folder
  // (relative, the system's separators).
  std::vector<std::string> fileNames;
  // The entries of keptNames, by index, and the names of their files as
  // fileNames gives names; neither among fileNames.
  std::vector<int32_t> keptIndexes;
  std::vector<std::string> keptFiles;
  uint64_t unpackedSize = 0;  // of every entry, as the archive declares them
  // Every entry but the release manifest, by the name the archive stores
  // (release/release_manifest.h), with its index beside it.
  std::vector<ArchiveEntry> entries;
  std::vector<int32_t> entryIndexes;
  // The text of the release manifest when the package's last entry is one,
  // stored as it must be; empty and false otherwise.
  bool hasManifest = false;
  std::string manifestText;
  // For the log: which entry broke which rule ("entry 3: its name is
  // refused or unreadable"); empty when the package passed.
  std::string refusal;
};

// Whether a file that starts with `head` is a Windows program or library:
// "MZ", and the PE signature where the header's e_lfanew points (one that
// points beyond 64 KiB counts as a program). Yes, no, or (nullopt) the head
// is too short to tell: read `needed` bytes.
std::optional<bool> isWindowsProgram(std::string_view head, size_t& needed);

// Besides the entries themselves: room for cluster slack and the file
// system's own records, 1/64 of the size and 16 MiB more.
uint64_t spaceNeeded(uint64_t unpackedSize);

// What a root name stands for on Windows: trailing dots and blanks are
// dropped when a file is made, and the case does not count. "Korvane.exe. "
// and "KORVANE.EXE" both become korvane.exe.
std::string rootFileKey(std::string_view name);
