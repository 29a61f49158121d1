// Where each entry of a ZIP archive lies, read from the archive's end alone:
// what an update by ranges needs before it asks for any entry. Portable; it
// reads bytes, never a file.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "extract/zip_reader.h"
#include "release/update_plan.h"

// The central directory as the end record places it.
struct ZipEnd {
  uint64_t directoryOffset = 0;
  uint64_t directorySize = 0;
  uint64_t entries = 0;
};

// The bytes an end-of-directory search looks at: the record, the longest
// comment and the zip64 locator before it.
inline constexpr uint64_t kZipEndSearchBytes = 22 + 0xFFFF + 20;

// What the end record at `at` of `tail` (the archive's bytes from
// `tailOffset`; the archive `fileSize` long) places: with its zip64 record
// read through `read` where a locator just before it points. Nothing when
// that record is not there, or the directory would not fit before the
// record. The limits are the caller's to judge.
std::optional<ZipEnd> zipEndAt(std::string_view tail, size_t at, uint64_t tailOffset, uint64_t fileSize,
                               const ZipFileReader& read);

// The end record in `tail`, the archive's bytes from `tailOffset` to its end
// (`fileSize`): the last one whose comment ends the file, with its zip64
// record where its locator points (that record must lie within `tail`).
// Nothing when there is none, or the directory it places does not fit
// before it or is beyond extract/zip_reader.h's limits.
std::optional<ZipEnd> readZipEnd(std::string_view tail, uint64_t tailOffset, uint64_t fileSize);

// Every entry of the directory `directory` (its bytes, as `end` places
// them), in directory order, with its span: from its local header to the
// next entry's, or to the directory for the last one. Nothing when a record
// does not read, the count is not the end record's, two entries start at
// one offset, or one starts past the directory.
std::optional<std::vector<EntrySpan>> readZipSpans(std::string_view directory, const ZipEnd& end);

// The data of the stored (not compressed) entry `span` when `bytes` (the
// archive's from `bytesOffset`) hold all of it: after its local header,
// its compressed size long. Nothing otherwise.
std::optional<std::string_view> storedEntryData(std::string_view bytes, uint64_t bytesOffset, const EntrySpan& span);
