#include "extract/zip_directory.h"

#include <algorithm>
#include <string>

#include "extract/zip_reader.h"

namespace {

constexpr uint32_t kEndSignature = 0x06054B50;
constexpr uint32_t kLocatorSignature = 0x07064B50;
constexpr uint32_t kZip64EndSignature = 0x06064B50;
constexpr uint32_t kCentralSignature = 0x02014B50;
constexpr uint32_t kLocalSignature = 0x04034B50;
constexpr size_t kEndRecord = 22;
constexpr size_t kLocator = 20;
constexpr size_t kZip64End = 56;
constexpr size_t kCentralRecord = 46;
constexpr size_t kLocalHeader = 30;
constexpr uint32_t kCut = 0xFFFFFFFF;  // the real value is in the zip64 extra field

uint64_t number(std::string_view bytes, size_t at, int count) {
  uint64_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// The zip64 extra field's values stand, in order, for those of the record
// that are cut; false when the field is too short for them.
bool takeZip64(std::string_view extra, uint64_t& full, uint64_t& compressed, uint64_t& offset) {
  for (size_t at = 0; at + 4 <= extra.size();) {
    const uint64_t tag = number(extra, at, 2);
    const size_t size = static_cast<size_t>(number(extra, at + 2, 2));
    if (at + 4 + size > extra.size()) return false;
    if (tag == 1) {
      std::string_view field = extra.substr(at + 4, size);
      for (uint64_t* value : {&full, &compressed, &offset}) {
        if (*value != kCut) continue;
        if (field.size() < 8) return false;
        *value = number(field, 0, 8);
        field.remove_prefix(8);
      }
      return true;
    }
    at += 4 + size;
  }
  return full != kCut && compressed != kCut && offset != kCut;
}

}  // namespace

std::optional<ZipEnd> zipEndAt(std::string_view tail, size_t at, uint64_t tailOffset, uint64_t fileSize,
                               const ZipFileReader& read) {
  if (at + kEndRecord > tail.size() || number(tail, at, 4) != kEndSignature) return std::nullopt;
  ZipEnd end{number(tail, at + 16, 4), number(tail, at + 12, 4), number(tail, at + 10, 2)};
  uint64_t recordAt = tailOffset + at;
  if (at >= kLocator && number(tail, at - kLocator, 4) == kLocatorSignature) {
    const uint64_t zip64At = number(tail, at - kLocator + 8, 8);
    std::string record;
    if (fileSize < kZip64End || zip64At > fileSize - kZip64End || !read(zip64At, kZip64End, record) ||
        record.size() != kZip64End || number(record, 0, 4) != kZip64EndSignature) {
      return std::nullopt;
    }
    end = {number(record, 48, 8), number(record, 40, 8), number(record, 32, 8)};
    recordAt = zip64At;
  }
  if (end.directoryOffset > recordAt || end.directorySize > recordAt - end.directoryOffset) return std::nullopt;
  return end;
}

std::optional<ZipEnd> readZipEnd(std::string_view tail, uint64_t tailOffset, uint64_t fileSize) {
  if (tail.size() < kEndRecord || tailOffset + tail.size() != fileSize) return std::nullopt;
  // The zip64 record, too, from these bytes only.
  const ZipFileReader fromTail = [&](uint64_t offset, size_t size, std::string& bytes) {
    if (offset < tailOffset || offset - tailOffset + size > tail.size()) return false;
    bytes.assign(tail.substr(static_cast<size_t>(offset - tailOffset), size));
    return true;
  };
  for (size_t at = tail.size() - kEndRecord + 1; at-- > 0;) {
    if (number(tail, at, 4) != kEndSignature || at + kEndRecord + number(tail, at + 20, 2) != tail.size()) continue;
    const std::optional<ZipEnd> end = zipEndAt(tail, at, tailOffset, fileSize, fromTail);
    if (!end || end->entries > kMaxZipEntries || end->directorySize > kMaxZipDirectoryBytes) return std::nullopt;
    return end;
  }
  return std::nullopt;
}

std::optional<std::vector<EntrySpan>> readZipSpans(std::string_view directory, const ZipEnd& end) {
  if (directory.size() != end.directorySize) return std::nullopt;
  std::vector<EntrySpan> spans;
  for (size_t at = 0; at < directory.size();) {
    if (directory.size() - at < kCentralRecord || number(directory, at, 4) != kCentralSignature) return std::nullopt;
    const size_t nameLength = static_cast<size_t>(number(directory, at + 28, 2));
    const size_t extraLength = static_cast<size_t>(number(directory, at + 30, 2));
    const size_t commentLength = static_cast<size_t>(number(directory, at + 32, 2));
    const size_t next = at + kCentralRecord + nameLength + extraLength + commentLength;
    if (next > directory.size()) return std::nullopt;
    EntrySpan span;
    span.name = std::string(directory.substr(at + kCentralRecord, nameLength));
    span.stored = number(directory, at + 10, 2) == 0;
    uint64_t full = number(directory, at + 24, 4);
    span.compressedSize = number(directory, at + 20, 4);
    span.offset = number(directory, at + 42, 4);
    if (!takeZip64(directory.substr(at + kCentralRecord + nameLength, extraLength), full, span.compressedSize,
                   span.offset) ||
        span.offset >= end.directoryOffset) {
      return std::nullopt;
    }
    spans.push_back(std::move(span));
    at = next;
  }
  if (spans.size() != end.entries) return std::nullopt;
  // Each reaches the next entry's offset, the last the directory.
  std::vector<uint64_t> offsets;
  for (const EntrySpan& span : spans) offsets.push_back(span.offset);
  offsets.push_back(end.directoryOffset);
  std::sort(offsets.begin(), offsets.end());
  for (EntrySpan& span : spans) {
    // Past every offset equal to this one: one more is another entry's.
    const auto next = std::upper_bound(offsets.begin(), offsets.end(), span.offset);
    if (next == offsets.end() || (next - offsets.begin() >= 2 && *(next - 2) == span.offset)) return std::nullopt;
    span.length = *next - span.offset;
  }
  return spans;
}

std::optional<std::string_view> storedEntryData(std::string_view bytes, uint64_t bytesOffset, const EntrySpan& span) {
  if (!span.stored || span.offset < bytesOffset || span.offset - bytesOffset > bytes.size()) return std::nullopt;
  const std::string_view local = bytes.substr(static_cast<size_t>(span.offset - bytesOffset));
  if (local.size() < kLocalHeader || number(local, 0, 4) != kLocalSignature) return std::nullopt;
  const uint64_t start = kLocalHeader + number(local, 26, 2) + number(local, 28, 2);
  if (start > span.length || span.compressedSize > span.length - start || start + span.compressedSize > local.size()) {
    return std::nullopt;
  }
  return local.substr(static_cast<size_t>(start), static_cast<size_t>(span.compressedSize));
}
