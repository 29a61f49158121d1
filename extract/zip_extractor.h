// Unpacks the downloaded package into the product folder, entry by entry in
// archive order, with the installer's five failure texts. Paths are UTF-8. Nothing it
// unpacks lands outside that folder (see extract/entry_name.h).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "extract/files.h"
#include "extract/zip_reader.h"

// Opens the package through `file` when it is valid (`zipPath` then only
// names it), else by `zipPath`. On failure the archive is none and
// `errorText` is "OpenZip error code 02 " + zipPath + " " + the reader's text.
ZipArchive openPackage(const std::string& zipPath, files::NativeFile file, std::string& errorText,
                       bool wholeFile = true);

// Lives for one call: made on the caller's stack just before it.
struct ZipExtractor {
  // Succeeds when every entry was extracted (an archive without entries
  // included). Otherwise fails with kExtractionFailed, libzip's code of the
  // last call beneath (lastResult), and the text:
  //   "param error code:01"            zipPath or destFolder is empty; nothing opened
  //   "OpenZip error code 02 " + zipPath + " " + the reader's text
  //                                    e.g. "Couldn't create/open file": missing,
  //                                    unreadable, not a ZIP archive; nothing written
  //   "TSetUnzipBaseDir error code03"  destFolder refused (beyond the path limit)
  //   "TGetZipItem error code04"       the entry count cannot be read
  //   "TUnzipItem error code05"        an entry cannot be read, made safe, or
  //                                    written; the entries before it stay on disk
  //                                    and its file may be partly written
  // destFolder is created if missing (its parent must exist). The archive is
  // closed on every path and never changed.
  Result extractAll(std::string zipPath, std::string destFolder);

  // When valid, the archive is read through this file, which the caller
  // holds open for reading (and keeps: the archive reads a duplicate), and
  // zipPath only names it in the texts. Nobody can swap the package between
  // its download and its extraction by its name.
  files::NativeFile archiveFile = files::OutputFileTraits::invalid();

  // When set, asked before each entry (its index, the entry count) whether
  // to go on; false ends the run as an entry that cannot be written.
  std::function<bool(int32_t index, int32_t count)> beforeEntry;

  // When set, told of every file and folder the extraction makes new below
  // destFolder (ZipArchive::made).
  std::function<void(const std::string& relative, bool folder)> made;

  // The SHA-256 each file entry's bytes must have, by entry index; an entry
  // beyond the list, or without one, is not checked. A mismatch fails that
  // entry ("TUnzipItem error code05"): a CRC proves nothing, anyone can make
  // one.
  std::vector<std::optional<Sha256Digest>> digests;

  // Entries, by index in ascending order, that the package file does not hold (an update by
  // ranges: installed already as they are): neither read nor written. The
  // file is then opened as one that holds some entries only.
  std::vector<int32_t> kept;

  ZipArchive archive;      // open during extractAll only
  int32_t lastResult = 0;  // of the last base-folder, get-entry or extract call
  ZipEntry entry;          // the entry being extracted
};
