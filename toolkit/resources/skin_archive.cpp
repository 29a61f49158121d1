/*
 * Opens a ZIP archive held in memory through libzip and indexes its entry names in lower case, so
 * that later reads find an entry by one map lookup. Reads unpack straight from the buffer, which
 * therefore has to outlive the open archive. Nothing can be read until an open has succeeded.
 */
#include "toolkit/resources/skin_archive.h"

#include <zip.h>

#include "base/ascii.h"

bool SkinArchive::open(std::vector<uint8_t> bytes) {
  if (isOpen() || bytes.empty()) return false;
  bytes_ = std::move(bytes);
  zip_error_t error;
  zip_error_init(&error);
  ScopedZipSource source(zip_source_buffer_create(bytes_.data(), bytes_.size(), 0, &error));
  zip_error_fini(&error);
  if (!source) return false;
  // ZIP_CHECKCONS makes libzip refuse an archive whose headers contradict each other. On failure
  // the source is still ours, and its owner frees it on return.
  zip_error_init(&error);
  zip_.reset(zip_open_from_source(source.get(), ZIP_RDONLY | ZIP_CHECKCONS, &error));
  zip_error_fini(&error);
  if (!zip_) {
    bytes_.clear();
    return false;
  }
  // The archive owns the source now.
  (void)source.take();
  const zip_int64_t count = zip_get_num_entries(zip_.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* name = zip_get_name(zip_.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
    // The first of two names that differ only in case wins.
    if (name != nullptr) entries_.emplace(toLowerAscii(name), static_cast<uint64_t>(i));
  }
  return true;
}

ReadStatus SkinArchive::read(std::string_view name, size_t limit, std::string& out) const {
  out.clear();
  if (!isOpen()) return ReadStatus::kNotFound;
  const auto found = entries_.find(toLowerAscii(name));
  if (found == entries_.end()) return ReadStatus::kNotFound;
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(zip_.get(), found->second, 0, &stat) != 0) return ReadStatus::kUnreadable;
  // A recorded size over the limit is refused before anything is unpacked.
  if ((stat.valid & ZIP_STAT_SIZE) != 0 && stat.size > limit) return ReadStatus::kTooLarge;
  ScopedZipFile entry(zip_fopen_index(zip_.get(), found->second, 0));
  if (!entry) return ReadStatus::kUnreadable;
  // The recorded size may lie: read in chunks and stop one byte past the limit.
  char chunk[16384];
  for (;;) {
    const zip_int64_t got = zip_fread(entry.get(), chunk, sizeof chunk);
    if (got < 0) {
      out.clear();
      return ReadStatus::kUnreadable;
    }
    if (got == 0) break;
    // With a limit of 100 and 90 bytes read, 10 more are accepted and 11 are refused.
    if (out.size() + static_cast<size_t>(got) > limit) {
      out.clear();
      return ReadStatus::kTooLarge;
    }
    out.append(chunk, static_cast<size_t>(got));
  }
  return ReadStatus::kOk;
}
