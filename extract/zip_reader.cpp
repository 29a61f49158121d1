#include "extract/zip_reader.h"

#include <zip.h>

#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <string_view>

#include "extract/entry_name.h"
#include "extract/zip_directory.h"

namespace {


// Large writes: under Wine every call has a fixed cost.
constexpr zip_uint64_t kChunkSize = 1024 * 1024;

constexpr uint64_t kTicksPerSecond = 10000000;
constexpr int64_t kUnixEpochSeconds = 11644473600;  // 1970-01-01 in seconds since 1601

constexpr zip_uint16_t kNtfsExtraField = 0x000a;       // FILETIMEs, as Windows tools write them
constexpr zip_uint16_t kTimestampExtraField = 0x5455;  // Unix seconds, as Info-ZIP writes them

// The result of a failed libzip call; never kZipOk, even when libzip
// recorded no reason.
int32_t failureOf(int code) {
  switch (code) {
    case ZIP_ER_MEMORY:
      return kZipOutOfMemory;
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD:
    case ZIP_ER_ENCRNOTSUPP:
      return kZipEncrypted;
    case ZIP_ER_INVAL:
      return kZipBadArgument;
    default:
      return kZipBadData;
  }
}

uint32_t saturated(zip_uint64_t size) {
  return size > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                     : static_cast<uint32_t>(size);
}

uint64_t fromUnixSeconds(int64_t seconds) {
  const int64_t since1601 = seconds + kUnixEpochSeconds;
  return since1601 > 0 ? static_cast<uint64_t>(since1601) * kTicksPerSecond : 0;
}

uint64_t littleEndian(const zip_uint8_t* data, int bytes) {
  uint64_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | data[i];
  return value;
}

const zip_uint8_t* extraField(zip_t* zip, zip_uint64_t index, zip_uint16_t id, zip_uint16_t& length,
                              zip_flags_t where) {
  return zip_file_extra_field_get_by_id(zip, index, id, 0, &length, where);
}

// The NTFS field: 4 reserved bytes, then tagged blocks; block 1 holds the
// last write, last access and creation FILETIMEs.
bool ntfsTimes(zip_t* zip, zip_uint64_t index, files::FileTimes& times) {
  for (const zip_flags_t where : {ZIP_FL_CENTRAL, ZIP_FL_LOCAL}) {
    zip_uint16_t length = 0;
    const zip_uint8_t* data = extraField(zip, index, kNtfsExtraField, length, where);
    if (data == nullptr) continue;
    for (size_t at = 4; at + 4 <= length;) {
      const auto tag = static_cast<zip_uint16_t>(littleEndian(data + at, 2));
      const auto size = static_cast<zip_uint16_t>(littleEndian(data + at + 2, 2));
      at += 4;
      if (tag == 1 && size >= 24 && at + 24 <= length) {
        times.lastWrite = littleEndian(data + at, 8);
        times.lastAccess = littleEndian(data + at + 8, 8);
        times.creation = littleEndian(data + at + 16, 8);
        return true;
      }
      at += size;
    }
  }
  return false;
}

// The extended timestamp: a flags byte, then the times it flags (write,
// access, creation), signed 32-bit seconds each. The central copy holds the
// write time only, so the local one goes first.
bool unixTimes(zip_t* zip, zip_uint64_t index, files::FileTimes& times) {
  for (const zip_flags_t where : {ZIP_FL_LOCAL, ZIP_FL_CENTRAL}) {
    zip_uint16_t length = 0;
    const zip_uint8_t* data = extraField(zip, index, kTimestampExtraField, length, where);
    if (data == nullptr || length < 5 || (data[0] & 1) == 0) continue;
    uint64_t found[3] = {};
    size_t at = 1;
    for (int bit = 0; bit < 3; ++bit) {
      if ((data[0] & (1 << bit)) == 0 || at + 4 > length) continue;
      found[bit] = fromUnixSeconds(static_cast<int32_t>(littleEndian(data + at, 4)));
      at += 4;
    }
    times.lastWrite = found[0];
    times.lastAccess = found[1] != 0 ? found[1] : found[0];
    times.creation = found[2] != 0 ? found[2] : found[0];
    return true;
  }
  return false;
}

uint32_t attributesOf(zip_t* zip, zip_uint64_t index, const char* rawName) {
  zip_uint8_t system = ZIP_OPSYS_DOS;
  zip_uint32_t external = 0;
  if (zip_file_get_external_attributes(zip, index, 0, &system, &external) != 0) external = 0;
  constexpr uint32_t kKept =
      files::kReadOnly | files::kHidden | files::kSystem | files::kFolder | files::kArchive;
  uint32_t attributes = external & kKept;
  const uint32_t mode = external >> 16;
  if (system == ZIP_OPSYS_UNIX && mode != 0) {
    if ((mode & 0170000) == 0040000) attributes |= files::kFolder;
    if ((mode & 0200) == 0) attributes |= files::kReadOnly;
  }
  const size_t length = std::strlen(rawName);
  if (length > 0 && (rawName[length - 1] == '/' || rawName[length - 1] == '\\')) {
    attributes |= files::kFolder;
  }
  return attributes;
}

// Everything of an entry's description but its name.
int32_t describeEntry(zip_t* zip, zip_uint64_t index, ZipEntry& entry) {
  zip_stat_t status;
  zip_stat_init(&status);
  if (zip_stat_index(zip, index, ZIP_FL_ENC_RAW, &status) != 0) {
    return failureOf(zip_error_code_zip(zip_get_error(zip)));
  }
  entry.index = static_cast<int32_t>(index);
  entry.attributes = attributesOf(zip, index, status.name != nullptr ? status.name : "");
  entry.compressedSize = saturated(status.comp_size);
  entry.uncompressedSize = saturated(status.size);
  entry.fullSize = status.size;
  entry.rawName = status.name != nullptr ? status.name : "";
  entry.stored = (status.valid & ZIP_STAT_COMP_METHOD) != 0 && status.comp_method == ZIP_CM_STORE;
  entry.times = files::FileTimes();
  if (!ntfsTimes(zip, index, entry.times) && !unixTimes(zip, index, entry.times) &&
      (status.valid & ZIP_STAT_MTIME) != 0 && status.mtime != static_cast<time_t>(-1)) {
    const uint64_t written = fromUnixSeconds(static_cast<int64_t>(status.mtime));
    entry.times = {written, written, written};
  }
  return kZipOk;
}

// The entry's name as getZipEntry gives it: made safe in UTF-8, where every
// "/", "\\" and "." byte is that character.
int32_t entryName(zip_t* zip, zip_uint64_t index, std::string& name) {
  const char* raw = zip_get_name(zip, index, ZIP_FL_ENC_RAW);
  const char* strict = zip_get_name(zip, index, ZIP_FL_ENC_STRICT);
  if (raw == nullptr || strict == nullptr) return failureOf(zip_error_code_zip(zip_get_error(zip)));
  // Strict reading converts exactly the names that are not flagged UTF-8
  // and not plain ASCII; a flagged name must then be UTF-8 indeed.
  std::string text = raw;
  const bool legacy = std::strcmp(raw, strict) != 0;
  if (legacy ? !files::systemTextToUtf8(text) : !isValidUtf8(text)) return kZipBadName;
  text = makeSafeEntryName(text, files::kSeparator);
  if (!isSafeEntryName(text) || files::pathLength(text) > files::kMaxPath) return kZipBadName;
  name = std::move(text);
  return kZipOk;
}

// The position of the last separator in `path`, or npos.
size_t lastSeparator(std::string_view path) {
  size_t last = std::string_view::npos;
  for (size_t at = files::findSeparator(path); at != std::string_view::npos;
       at = files::findSeparator(path, at + 1)) {
    last = at;
  }
  return last;
}

// Makes the base folder (one level) and each folder of `relative` under it.
bool makeFolders(ZipArchive& archive, std::string_view relative) {
  std::string path = archive.baseFolder;
  path.append(relative);
  if (path == archive.lastFolder) return true;
  // Without its last separator, which would have the link it may be
  // followed; a drive's root keeps it ("D:" alone is another folder).
  std::string base = archive.baseFolder;
  if (base.size() > 1 && !(base.size() == 3 && base[1] == ':')) base.pop_back();
  if (!files::makeFolder(base)) return false;
  const auto make = [&archive](const std::string& folder) {
    bool madeNow = false;
    if (!files::makeFolder(folder, &madeNow)) return false;
    if (madeNow && archive.made) archive.made(folder.substr(archive.baseFolder.size()), true);
    return true;
  };
  for (size_t at = files::findSeparator(path, archive.baseFolder.size());
       at != std::string::npos; at = files::findSeparator(path, at + 1)) {
    if (!make(path.substr(0, at))) return false;
  }
  if (!relative.empty() && !make(path)) return false;
  archive.lastFolder = std::move(path);
  return true;
}

int32_t copyContent(ZipArchive& archive, zip_uint64_t index, const std::string& name, const ZipEntry& facts,
                    const Sha256Digest* expected) {
  const std::string target = archive.baseFolder + name;
  // Made on the first piece: an entry that cannot even be opened leaves
  // nothing behind.
  files::OutputFile output;
  const auto create = [&] {
    output = files::createOutputFile(target, facts.attributes);
    if (output && archive.made) archive.made(name, false);
    return static_cast<bool>(output);
  };
  // The free-space check counted the declared size: data past it is
  // damage, and is neither written nor read on.
  uint64_t left = facts.fullSize;
  bool overrun = false;
  // Hashed where the bytes pass anyway, on their way to the file.
  std::optional<Sha256> hash;
  if (expected != nullptr) hash.emplace();
  const int32_t result = readZipEntry(archive, static_cast<int32_t>(index), [&](const char* data, size_t size) {
    if (size > left) {
      size = static_cast<size_t>(left);
      overrun = true;
    }
    left -= size;
    if (!output && !create()) return false;
    if (hash) hash->add(data, size);
    return (size == 0 || files::writeOutput(output, data, size)) && !overrun;
  });
  if (overrun) return kZipBadData;
  if (result != kZipOk) return result;
  if (!output && !create()) return kZipCannotWrite;  // an empty file
  if (hash) {
    Sha256Digest digest{};
    if (!hash->finish(digest) || digest != *expected) return kZipBadData;
  }
  return files::finishOutput(output, facts.times) ? kZipOk : kZipCannotWrite;
}

}  // namespace

bool zipDirectoryWithinLimits(const ZipFileReader& read, uint64_t fileSize) {
  constexpr size_t kEndRecord = 22;  // without its comment
  if (fileSize < kEndRecord) return true;  // no archive; libzip says so
  const uint64_t tailStart = fileSize > kZipEndSearchBytes ? fileSize - kZipEndSearchBytes : 0;
  std::string tail;
  if (!read(tailStart, static_cast<size_t>(fileSize - tailStart), tail)) return false;
  for (size_t at = 0; at + kEndRecord <= tail.size(); ++at) {
    // A zip64 record not where its locator says makes no zip64 archive,
    // and libzip will say so.
    const std::optional<ZipEnd> end = zipEndAt(tail, at, tailStart, fileSize, read);
    if (end && (end->entries > kMaxZipEntries || end->directorySize > kMaxZipDirectoryBytes)) return false;
  }
  return true;
}

namespace {

// Bytes of the archive file, for the limits' check; the source is opened
// and closed again around each read.
bool readSource(zip_source_t* source, uint64_t offset, size_t size, std::string& bytes) {
  if (zip_source_open(source) != 0) return false;
  bytes.resize(size);
  bool whole = zip_source_seek(source, static_cast<zip_int64_t>(offset), SEEK_SET) == 0;
  for (size_t done = 0; whole && done < size;) {
    const zip_int64_t got = zip_source_read(source, bytes.data() + done, size - done);
    whole = got > 0;
    done += whole ? static_cast<size_t>(got) : 0;
  }
  zip_source_close(source);
  return whole;
}

// The archive of a source that `open` makes for libzip.
template <typename Open>
ZipArchive openFromSource(Open&& open, int32_t& result, bool wholeFile = true) {
  ZipArchive archive;
  result = kZipCannotOpen;
  zip_error_t error;
  zip_error_init(&error);
  ScopedZipSource source(open(&error));
  zip_stat_t status;
  zip_stat_init(&status);
  const bool sized = source && zip_source_stat(source.get(), &status) == 0 && (status.valid & ZIP_STAT_SIZE) != 0;
  // libzip takes an empty file for an empty archive; it is no ZIP archive.
  const bool empty = sized && status.size == 0;
  const bool withinLimits =
      sized && zipDirectoryWithinLimits(
                   [&source](uint64_t offset, size_t size, std::string& bytes) {
                     return readSource(source.get(), offset, size, bytes);
                   },
                   status.size);
  zip_t* zip = source && !empty && withinLimits
                   ? zip_open_from_source(source.get(), ZIP_RDONLY | (wholeFile ? ZIP_CHECKCONS : 0), &error)
                   : nullptr;
  const bool outOfMemory = zip_error_code_zip(&error) == ZIP_ER_MEMORY;
  zip_error_fini(&error);
  if (zip == nullptr) {
    if (outOfMemory) result = kZipOutOfMemory;
    return archive;
  }
  (void)source.take();  // the archive owns it now
  archive.zip.reset(zip);
  // The count libzip read, whichever end record it chose.
  if (static_cast<uint64_t>(zip_get_num_entries(zip, 0)) > kMaxZipEntries) {
    archive.zip.reset();
    return archive;
  }
  archive.chunk.reset(new (std::nothrow) char[kChunkSize]);
  if (!archive.chunk) {
    archive.zip.reset();
    result = kZipOutOfMemory;
    return archive;
  }
  result = kZipOk;
  return archive;
}

}  // namespace

ZipArchive openZip(const std::string& path, int32_t& result) {
  result = kZipCannotOpen;
  if (path.empty() || path.find('\0') != std::string::npos) return ZipArchive();
  return openFromSource([&](zip_error* error) { return files::openArchiveFile(path, error); }, result);
}

ZipArchive openZip(files::NativeFile file, int32_t& result, bool wholeFile) {
  result = kZipCannotOpen;
  if (!files::OutputFileTraits::isValid(file)) return ZipArchive();
  return openFromSource([&](zip_error* error) { return files::openArchiveFile(file, error); }, result, wholeFile);
}

std::string describeZipResult(int32_t result) {
  switch (result) {
    case kZipOk:
      return "No error";
    case kZipCannotOpen:
      return "Couldn't create/open file";
    case kZipOutOfMemory:
      return "Not enough memory";
    case kZipBadArgument:
      return "Invalid arguments";
    case kZipBadName:
      return "Entry name not allowed";
    case kZipBadData:
      return "Damaged or unsupported data";
    case kZipEncrypted:
      return "Entry is encrypted";
    case kZipCannotWrite:
      return "Couldn't write file";
    default:
      return "Unknown error";
  }
}

int32_t setZipBaseFolder(ZipArchive& archive, const std::string& folder) {
  if (!archive || folder.empty() || folder.find('\0') != std::string::npos) return kZipBadArgument;
  std::string base = folder;
  if (!isValidUtf8(base)) return kZipBadArgument;
  if (lastSeparator(base) != base.size() - 1) base += files::kSeparator;
  if (files::pathLength(base) > files::kMaxPath) return kZipBadArgument;
  archive.baseFolder = std::move(base);
  archive.lastFolder.clear();
  return kZipOk;
}

int32_t getZipEntry(ZipArchive& archive, int32_t index, ZipEntry& entry) {
  if (!archive) return kZipBadArgument;
  zip_t* zip = archive.zip.get();
  const zip_int64_t count = zip_get_num_entries(zip, 0);
  if (count < 0 || count > std::numeric_limits<int32_t>::max()) return kZipBadData;
  if (index == -1) {
    entry = ZipEntry();
    entry.index = static_cast<int32_t>(count);
    return kZipOk;
  }
  if (index < 0 || index >= count) return kZipBadArgument;
  ZipEntry described;
  int32_t result = describeEntry(zip, static_cast<zip_uint64_t>(index), described);
  if (result == kZipOk) result = entryName(zip, static_cast<zip_uint64_t>(index), described.name);
  if (result == kZipOk) entry = std::move(described);
  return result;
}

int32_t extractZipEntry(ZipArchive& archive, int32_t index, const std::string& name, const Sha256Digest* expected) {
  if (!archive || archive.baseFolder.empty()) return kZipBadArgument;
  if (index < 0 || index >= zip_get_num_entries(archive.zip.get(), 0)) return kZipBadArgument;
  const std::string target = archive.baseFolder + name;
  if (!isSafeEntryName(name) || name.find('\0') != std::string::npos ||
      files::pathLength(target) > files::kMaxPath) {
    return kZipBadName;
  }
  ZipEntry facts;
  const int32_t described =
      describeEntry(archive.zip.get(), static_cast<zip_uint64_t>(index), facts);
  if (described != kZipOk) return described;
  if ((facts.attributes & files::kFolder) != 0) {
    return makeFolders(archive, name) ? kZipOk : kZipCannotWrite;
  }
  // A file entry whose name came down to nothing would be the base folder.
  const size_t folderEnd = lastSeparator(name);
  if (name.empty() || folderEnd == name.size() - 1) return kZipBadName;
  const std::string_view folder =
      std::string_view(name).substr(0, folderEnd == std::string::npos ? 0 : folderEnd);
  if (!makeFolders(archive, folder)) return kZipCannotWrite;
  return copyContent(archive, static_cast<zip_uint64_t>(index), name, facts, expected);
}

int32_t readZipEntry(ZipArchive& archive, int32_t index, const ZipSink& sink) {
  if (!archive || !archive.chunk) return kZipBadArgument;
  if (index < 0 || index >= zip_get_num_entries(archive.zip.get(), 0)) return kZipBadArgument;
  ScopedZipFile source(zip_fopen_index(archive.zip.get(), static_cast<zip_uint64_t>(index), 0));
  if (!source) return failureOf(zip_error_code_zip(zip_get_error(archive.zip.get())));
  for (;;) {
    const zip_int64_t read = zip_fread(source.get(), archive.chunk.get(), kChunkSize);
    if (read < 0) return failureOf(zip_error_code_zip(zip_file_get_error(source.get())));
    if (read == 0) return kZipOk;
    if (!sink(archive.chunk.get(), static_cast<size_t>(read))) return kZipCannotWrite;
  }
}

int32_t readZipEntryHead(ZipArchive& archive, int32_t index, size_t size, std::string& head) {
  head.clear();
  if (!archive) return kZipBadArgument;
  if (index < 0 || index >= zip_get_num_entries(archive.zip.get(), 0)) return kZipBadArgument;
  ScopedZipFile source(zip_fopen_index(archive.zip.get(), static_cast<zip_uint64_t>(index), 0));
  if (!source) return failureOf(zip_error_code_zip(zip_get_error(archive.zip.get())));
  head.resize(size);
  size_t done = 0;
  while (done < size) {
    const zip_int64_t read = zip_fread(source.get(), head.data() + done, size - done);
    if (read < 0) {
      head.clear();
      return failureOf(zip_error_code_zip(zip_file_get_error(source.get())));
    }
    if (read == 0) break;
    done += static_cast<size_t>(read);
  }
  head.resize(done);
  return kZipOk;
}

int32_t closeZip(ZipArchive& archive) {
  if (!archive) return kZipBadArgument;
  archive.zip.reset();
  archive.baseFolder.clear();
  archive.lastFolder.clear();
  return kZipOk;
}
