// The skin package: a ZIP archive held in memory, opened once and kept open,
// its entries found by name without regard to case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/ascii.h"
#include "base/scoped.h"
#include "extract/zip_owners.h"

enum class ReadStatus {
  kOk,
  kNotFound,    // no archive, or no entry of that name
  kTooLarge,    // the entry holds more than the caller's limit
  kUnreadable,  // damaged entry data, or it cannot be decompressed
};

class SkinArchive {
 public:
  SkinArchive() = default;
  SkinArchive(const SkinArchive&) = delete;
  SkinArchive& operator=(const SkinArchive&) = delete;

  // Takes the archive's bytes and opens them. False, holding nothing, when
  // they are not a ZIP archive or an archive is already open.
  bool open(std::vector<uint8_t> bytes);
  bool isOpen() const { return static_cast<bool>(zip_); }

  // Replaces `out` with the content of the entry `name`. kTooLarge when it
  // holds more than `limit` bytes (`out` is then left empty).
  ReadStatus read(std::string_view name, size_t limit, std::string& out) const;
  // Whether it has an entry `name`, without regard to case.
  bool contains(std::string_view name) const { return entries_.count(toLowerAscii(name)) != 0; }

 private:
  std::vector<uint8_t> bytes_;  // libzip reads from here for the archive's life
  ScopedZip zip_;  // discarded: the buffer is never changed
  std::unordered_map<std::string, uint64_t> entries_;  // lower-case name -> index
};
