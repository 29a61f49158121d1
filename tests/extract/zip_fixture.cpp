/*
 * Builds the archives that the extraction tests unpack and reads back what landed on disk.
 * writeZip passes each entry through addEntry to libzip, which writes the file only when the
 * archive is closed. corruptEntryData and declareUnpackedSize rewrite bytes of that finished file,
 * so they must come after writeZip, and another writeZip to the same path undoes them. The
 * ExtractionTest members lay out the scratch folder and keep the text of a failed extraction for
 * the tests to compare.
 */
#include "tests/extract/zip_fixture.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/scoped.h"
#include "extract/zip_extractor.h"

namespace {

// Lowest byte first, as ZIP stores its numbers: 24 in two bytes becomes 18 00 in hex. At most 8
// bytes can be asked for, the width of value.
void putLittleEndian(std::vector<zip_uint8_t>& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<zip_uint8_t>(value >> (8 * i)));
}

// Gives only the body of the extra field, 32 bytes in all; its id and total length are left to
// libzip. The times must go in as write, access, creation.
std::vector<zip_uint8_t> ntfsField(const files::FileTimes& times) {
  std::vector<zip_uint8_t> field;
  putLittleEndian(field, 0, 4);  // reserved
  putLittleEndian(field, 1, 2);  // tag 1: the three times
  // Length of what follows under this tag: three times of 8 bytes.
  putLittleEndian(field, 24, 2);
  putLittleEndian(field, times.lastWrite, 8);
  putLittleEndian(field, times.lastAccess, 8);
  putLittleEndian(field, times.creation, 8);
  return field;
}

// Once a step fails, the "ok &&" chain skips the later calls, so the error writeZip prints is that
// of the first failure.
bool addEntry(zip_t* zip, const FixtureEntry& entry) {
  const zip_flags_t encoding = entry.legacyName ? ZIP_FL_ENC_CP437 : ZIP_FL_ENC_UTF_8;
  zip_int64_t index = -1;
  if (entry.kind == FixtureEntry::kFolder) {
    index = zip_dir_add(zip, entry.name.c_str(), encoding);
  } else {
    // The content lives in the caller's vector until zip_close.
    zip_source_t* source = zip_source_buffer(zip, entry.content.data(), entry.content.size(), 0);
    if (source == nullptr) return false;
    index = zip_file_add(zip, entry.name.c_str(), source, encoding);
    // libzip owns the source only once zip_file_add has succeeded; after a failure it is still
    // ours to free.
    if (index < 0) zip_source_free(source);
  }
  if (index < 0) return false;
  const auto at = static_cast<zip_uint64_t>(index);
  bool ok = true;
  if (entry.kind == FixtureEntry::kStored) {
    ok = ok && zip_set_file_compression(zip, at, ZIP_CM_STORE, 0) == 0;
  }
  if (entry.kind == FixtureEntry::kEncrypted) {
    ok = ok && zip_file_set_encryption(zip, at, ZIP_EM_TRAD_PKWARE, "secret") == 0;
  }
  if (entry.attributes != 0) {
    ok = ok && zip_file_set_external_attributes(zip, at, 0, ZIP_OPSYS_WINDOWS_NTFS,
                                                entry.attributes) == 0;
  }
  if (entry.unixMode != 0) {
    // The Unix mode belongs in the upper 16 bits of the attributes: octal 100644 is 0x81A4 and
    // becomes 0x81A40000. An entry that sets both attributes and unixMode keeps only this second
    // value.
    ok = ok &&
         zip_file_set_external_attributes(zip, at, 0, ZIP_OPSYS_UNIX, entry.unixMode << 16) == 0;
  }
  if (entry.modified != 0) ok = ok && zip_file_set_mtime(zip, at, entry.modified, 0) == 0;
  if (entry.ntfsTimes) {
    const std::vector<zip_uint8_t> field = ntfsField(*entry.ntfsTimes);
    ok = ok && zip_file_extra_field_set(zip, at, 0x000a, ZIP_EXTRA_FIELD_NEW, field.data(),
                                        static_cast<zip_uint16_t>(field.size()),
                                        ZIP_FL_CENTRAL | ZIP_FL_LOCAL) == 0;
  }
  return ok;
}

}  // namespace

// The ASSERT macros return from this helper alone, so after a failure here the calling test still
// runs on.
void writeZip(const std::string& path, const std::vector<FixtureEntry>& entries) {
  int error = 0;
  // Truncating lets a test write the same package again and again without entries of the last one
  // showing up.
  zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(zip, nullptr) << "zip_open " << path << ": " << error;
  for (const FixtureEntry& entry : entries) {
    if (!addEntry(zip, entry)) {
      ADD_FAILURE() << "adding " << entry.name << ": " << zip_strerror(zip);
      zip_discard(zip);
      return;
    }
  }
  if (entries.empty()) {
    // libzip writes no file for an archive without entries.
    zip_discard(zip);
    std::ofstream(path, std::ios::binary) << std::string("PK\x05\x06", 4) << std::string(18, '\0');
    return;
  }
  // The entries' contents are read only now, so the caller's vector must live until this returns.
  ASSERT_EQ(zip_close(zip), 0) << "zip_close " << path << ": " << zip_strerror(zip);
}

// Name the last entry of the archive, and one whose name does not occur earlier in the file: the
// data is taken to run from the first match up to the central directory.
void corruptEntryData(const std::string& path, const std::string& name) {
  std::optional<std::string> bytes = fileContent(path);
  ASSERT_TRUE(bytes.has_value());
  // The name's first copy is in the local header: 30 bytes, the name, the
  // extra field, then the data.
  const size_t at = bytes->find(name);
  ASSERT_NE(at, std::string::npos);
  // The extra field's length is the last two bytes of the local header, right before the name, low
  // byte first: 24 00 in hex means 36.
  const auto extra = static_cast<unsigned char>((*bytes)[at - 2]) |
                     static_cast<unsigned char>((*bytes)[at - 1]) << 8;
  const size_t data = at + name.size() + extra;
  const size_t central = bytes->find(std::string("PK\x01\x02", 4), data);
  ASSERT_NE(central, std::string::npos);
  // With more than 16 bytes of data the eight flipped from the middle on stay inside it: for 17
  // bytes they are 8 to 15.
  ASSERT_GT(central, data + 16) << "entry data too short to corrupt";
  const size_t middle = data + (central - data) / 2;
  // Inverting changes every one of these bytes whatever it held, while the file keeps its length
  // and all offsets stay valid.
  for (size_t i = middle; i < middle + 8; ++i) (*bytes)[i] = static_cast<char>(~(*bytes)[i]);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << *bytes;
}

void declareUnpackedSize(const std::string& path, const std::string& name, uint32_t size) {
  std::optional<std::string> bytes = fileContent(path);
  ASSERT_TRUE(bytes.has_value());
  // The local header holds the size at offset 22 and the name at 30; the
  // central one at 24 and 46.
  const auto patch = [&](const std::string& signature, size_t sizeAt, size_t nameAt) {
    for (size_t at = bytes->find(signature); at != std::string::npos; at = bytes->find(signature, at + 1)) {
      if (bytes->compare(at + nameAt, name.size(), name) != 0) continue;
      // 1000 is 0x3E8 and is stored as E8 03 00 00.
      for (int i = 0; i < 4; ++i) (*bytes)[at + sizeAt + i] = static_cast<char>(size >> (8 * i));
      return true;
    }
    return false;
  };
  // Both headers get the same size, so a reader is misled alike whichever of them it goes by.
  ASSERT_TRUE(patch(std::string("PK\x03\x04", 4), 22, 30));
  ASSERT_TRUE(patch(std::string("PK\x01\x02", 4), 24, 46));
  std::ofstream(path, std::ios::binary | std::ios::trunc) << *bytes;
}

// The same size and seed always give the same text, so tests can compare against it without
// storing it. Repeated words let it compress, and the varying letters keep it from being one short
// pattern.
std::string sampleContent(size_t size, unsigned seed) {
  static const char* const words[] = {"korvane ", "setup ",  "module ", "0x1f2e ",
                                      "render\n", "table\t", "value=",  "{}[]; "};
  std::string text;
  // A round adds at most 9 characters, so the text ends no more than 8 past size before it is cut.
  text.reserve(size + 16);
  unsigned state = seed * 2654435761u + 1;
  while (text.size() < size) {
    state = state * 1103515245u + 12345u;
    text += words[(state >> 16) % 8];
    text += static_cast<char>('a' + (state >> 8) % 26);
  }
  text.resize(size);
  return text;
}

// No value means the file could not be opened; an empty file gives an empty string. Tests rely on
// the difference.
std::optional<std::string> fileContent(const std::string& path) {
  ScopedFile file(std::fopen(path.c_str(), "rb"));
  if (!file) return std::nullopt;
  std::string content;
  char buffer[65536];
  size_t read = 0;
  while ((read = std::fread(buffer, 1, sizeof buffer, file.get())) > 0)
    content.append(buffer, read);
  return content;
}

// Lists files and folders alike. A folder that cannot be opened gives an empty list, and an error
// on the way ends the walk with what was found so far.
std::vector<std::string> listTree(const std::string& folder) {
  std::vector<std::string> found;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    found.push_back(std::filesystem::relative(it->path(), folder).generic_string());
  }
  // Directory order is unspecified; sorting makes the lists comparable.
  std::sort(found.begin(), found.end());
  return found;
}

// Only the part after folder has its slashes turned into the platform's separator; folder is kept
// as given.
std::string joinPath(const std::string& folder, const std::string& relative) {
  std::string path = folder + files::kSeparator + relative;
  std::replace(path.begin() + static_cast<std::ptrdiff_t>(folder.size()), path.end(), '/',
               files::kSeparator);
  return path;
}

// scratch, root and dest build on one another, so they must be declared in that order. Only root
// is created: dest is left for extraction or the test to make.
ExtractionTest::ExtractionTest()
    : package(scratch.file("package.zip")),
      root(scratch.file("root")),
      dest(joinPath(root, "Korvane")) {
  std::filesystem::create_directory(root);
}

// On success errorText keeps its old value, which lets tests check that it was not touched.
bool ExtractionTest::extract(const std::string& zipPath, const std::string& folder) {
  ZipExtractor extractor;
  const Result result = extractor.extractAll(zipPath, folder);
  if (!result.ok()) errorText = result.text;
  return result.ok();
}
