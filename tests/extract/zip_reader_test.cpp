// The reader's descriptions of entries, and its refusals of callers that
// skip the safe name.
#include "extract/zip_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/extract/zip_fixture.h"
#include "tests/support/scratch.h"

namespace {

// Runs the zip reader against archives written on the spot: entry descriptions, the base folder,
// refused extractions and the limits on the directory. Tests that need a real file mostly go
// through the fixture's open(), which writes the archive and opens it again. The tests of end
// records build only a file's last bytes with archiveEnd() and serve the rest as zeros through a
// read callback, so large directories need no disk space. The constants here turn Unix seconds
// into FILETIME units of 100 ns.
constexpr uint64_t kSecond = 10000000;
constexpr uint64_t kUnixEpoch = 116444736000000000;  // 1970-01-01 in FILETIME units

class Reader : public ::testing::Test {
 protected:
  // Checks the result with EXPECT because gtest's ASSERT macros need a function that returns void.
  // A failed open therefore still returns, and callers assert on the archive before using it.
  ZipArchive open(const std::vector<FixtureEntry>& entries) {
    writeZip(package, entries);
    int32_t result = -1;
    ZipArchive archive = openZip(package, result);
    EXPECT_EQ(result, kZipOk);
    return archive;
  }

  // Must stay declared before package: members are initialised in this order, and package takes
  // its path from scratch.
  ScratchFolder scratch;
  const std::string package = scratch.file("package.zip");
};

TEST_F(Reader, DescribesNamesAttributesAndTimes) {
  // The odd remainders are fractions of a second, so a reader that went through whole seconds or
  // DOS time would fail the comparisons below.
  const files::FileTimes ntfs{132000000000000000 + 1234567, 131000000000000000 + 7654321,
                              133000000000000000 + 1};
  const time_t dosTime = 1600000000;  // even: DOS times count in 2 s steps
  // 1600000000 s become 16000000000000000 units, and with the epoch 132444736000000000.
  const uint64_t dosFileTime = kUnixEpoch + static_cast<uint64_t>(dosTime) * kSecond;
  FixtureEntry tool("../bin/tool.exe", "t");
  tool.attributes = files::kHidden | files::kSystem | files::kArchive;
  tool.ntfsTimes = ntfs;
  FixtureEntry readme("readme.txt", "r", FixtureEntry::kStored);
  readme.attributes = files::kReadOnly;
  readme.modified = dosTime;
  FixtureEntry unixReadOnly("unix-ro", "u", FixtureEntry::kStored);
  unixReadOnly.unixMode = 0100444;
  FixtureEntry unixFolder("unix-dir/", "", FixtureEntry::kFolder);
  unixFolder.unixMode = 040755;
  ZipArchive archive = open({tool, readme, unixReadOnly, unixFolder});
  ASSERT_TRUE(archive);

  ZipEntry entry;
  // Index -1 asks about the archive as a whole, and the index handed back is the number of
  // entries.
  ASSERT_EQ(getZipEntry(archive, -1, entry), kZipOk);
  EXPECT_EQ(entry.index, 4);

  struct Expected {
    std::string name;
    uint32_t attributes;
    uint32_t size;
  };
  // The stored name starts with "../"; the reader drops that step and uses the system's separator.
  const std::string toolName = std::string("bin") + files::kSeparator + "tool.exe";
  const Expected expected[] = {
      {toolName, files::kHidden | files::kSystem | files::kArchive, 1},
      {"readme.txt", files::kReadOnly, 1},
      {"unix-ro", files::kReadOnly, 1},
      {"unix-dir", files::kFolder, 0},
  };
  for (int32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(getZipEntry(archive, i, entry), kZipOk);
    EXPECT_EQ(entry.index, i);
    EXPECT_EQ(entry.name, expected[i].name);
    EXPECT_EQ(entry.attributes, expected[i].attributes);
    EXPECT_EQ(entry.uncompressedSize, expected[i].size);
  }

  ASSERT_EQ(getZipEntry(archive, 0, entry), kZipOk);
  EXPECT_EQ(entry.times.lastAccess, ntfs.lastAccess);
  EXPECT_EQ(entry.times.creation, ntfs.creation);
  EXPECT_EQ(entry.times.lastWrite, ntfs.lastWrite);
  // Only a DOS time: it stands for all three.
  ASSERT_EQ(getZipEntry(archive, 1, entry), kZipOk);
  EXPECT_EQ(entry.times.lastAccess, dosFileTime);
  EXPECT_EQ(entry.times.creation, dosFileTime);
  EXPECT_EQ(entry.times.lastWrite, dosFileTime);

  EXPECT_EQ(getZipEntry(archive, 4, entry), kZipBadArgument);
  EXPECT_EQ(getZipEntry(archive, -2, entry), kZipBadArgument);
}

TEST_F(Reader, BaseFolderEndsInOneSeparator) {
  ZipArchive archive = open({{"a.txt", "a"}});
  ASSERT_TRUE(archive);
  const std::string dest = scratch.file("dest");
#ifdef _WIN32
  const std::string backslashed = dest + "\\";
#else
  const std::string backslashed = dest + "\\/";  // "\" is no separator here
#endif
  const std::pair<std::string, std::string> cases[] = {
      {dest, dest + files::kSeparator},
      {dest + "/", dest + "/"},
      {dest + "\\", backslashed},
  };
  // A folder that already ends in a separator is kept as it is, even a "/" on Windows; otherwise
  // exactly one is added.
  for (const auto& [folder, base] : cases) {
    ASSERT_EQ(setZipBaseFolder(archive, folder), kZipOk);
    EXPECT_EQ(archive.baseFolder, base);
  }
  EXPECT_EQ(setZipBaseFolder(archive, ""), kZipBadArgument);
  EXPECT_EQ(setZipBaseFolder(archive, std::string(files::kMaxPath, 'd')), kZipBadArgument);
}

TEST_F(Reader, ExtractionRefusesUnsafeCallers) {
  ZipArchive archive = open({{"a.txt", "a"}});
  ASSERT_TRUE(archive);
  const std::string dest = scratch.file("dest");
  EXPECT_EQ(extractZipEntry(archive, 0, "a.txt"), kZipBadArgument);  // no base folder yet
  ASSERT_EQ(setZipBaseFolder(archive, dest), kZipOk);
  // One step up, an absolute path, a path that goes down one folder but up two, and a Windows
  // device name. Each is refused on every system, although the entry's own name is harmless.
  for (const char* name : {"../a.txt", "/a.txt", "sub/../../a.txt", "NUL"}) {
    EXPECT_EQ(extractZipEntry(archive, 0, name), kZipBadName) << name;
  }
  EXPECT_EQ(extractZipEntry(archive, 1, "a.txt"), kZipBadArgument);
  // The refusals must come before anything is created: not even the destination folder may be
  // there.
  EXPECT_EQ(listTree(scratch.path().string()), std::vector<std::string>{"package.zip"});

  EXPECT_EQ(closeZip(archive), kZipOk);
  EXPECT_FALSE(archive);
  EXPECT_EQ(closeZip(archive), kZipBadArgument);
}

}  // namespace

namespace {

// An end record (and, with `zip64`, the zip64 record and its locator before
// it) declaring `entries` and a directory of `size` bytes at `offset`, after
// `before` bytes of anything.
std::string archiveEnd(uint64_t before, uint64_t entries, uint64_t size, uint64_t offset, bool zip64) {
  // Little-endian, lowest byte first: 0x06054B50 in 4 bytes gives 50 4B 05 06. Bits above the
  // asked width are dropped.
  const auto le = [](uint64_t value, int bytes) {
    std::string text;
    for (int i = 0; i < bytes; ++i) text += static_cast<char>((value >> (8 * i)) & 0xFF);
    return text;
  };
  std::string end;
  if (zip64) {
    // 44 is the length of the record after its first 12 bytes: 2 + 2 + 4 + 4 + 4 * 8.
    end += le(0x06064B50, 4) + le(44, 8) + le(45, 2) + le(45, 2) + le(0, 4) + le(0, 4) + le(entries, 8) +
           le(entries, 8) + le(size, 8) + le(offset, 8);
    end += le(0x07064B50, 4) + le(0, 4) + le(before, 8) + le(1, 4);
    // Fields of all ones tell a reader to take the values from the zip64 record, so this has to
    // follow the writing of that record.
    entries = 0xFFFF, size = 0xFFFFFFFF, offset = 0xFFFFFFFF;
  }
  end += le(0x06054B50, 4) + le(0, 2) + le(0, 2) + le(entries, 2) + le(entries, 2) + le(size, 4) + le(offset, 4) +
         le(0, 2);
  return end;
}

// The limits are read from the end records before libzip is let near the
// directory: a real one past them would be read whole into memory.
TEST(DirectoryLimits, RecordsBeyondThemAreRefused) {
  constexpr uint64_t kBig = 200ull << 20;  // what lies before the records, not stored
  // The offsets matter as well: the zip64 directory that is too large ends exactly at kBig, where
  // its record starts. The last case starts at kBig and would run past its record, so it is not
  // held against the limit.
  const struct {
    const char* what;
    uint64_t entries;
    uint64_t size;
    uint64_t offset;
    bool zip64;
    bool within;
  } cases[] = {
      {"small", 10, 460, 0, false, true},
      {"the most entries", kMaxZipEntries, 64 << 20, 0, false, true},
      {"the largest directory", 100, kMaxZipDirectoryBytes, 0, false, true},
      {"a directory too large", 100, kMaxZipDirectoryBytes + 1, 0, false, false},
      {"zip64: the most entries", kMaxZipEntries, 64 << 20, 0, true, true},
      {"zip64: too many entries", kMaxZipEntries + 1, 64 << 20, 0, true, false},
      {"zip64: a directory too large", 100, kMaxZipDirectoryBytes + 1, kBig - kMaxZipDirectoryBytes - 1, true, false},
      // A directory that would not fit before its record is no record.
      {"not before its record", 100, kMaxZipDirectoryBytes + 1, kBig, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string end = archiveEnd(kBig, c.entries, c.size, c.offset, c.zip64);
    const uint64_t fileSize = kBig + end.size();
    // Serves a file that exists only as its end: zeros up to kBig, then the records. A range past
    // the end reports failure.
    const ZipFileReader read = [&](uint64_t offset, size_t size, std::string& bytes) {
      bytes.assign(size, '\0');
      for (size_t i = 0; i < size; ++i) {
        if (offset + i >= kBig && offset + i < fileSize) bytes[i] = end[offset + i - kBig];
      }
      return offset + size <= fileSize;
    };
    EXPECT_EQ(zipDirectoryWithinLimits(read, fileSize), c.within);
  }
}

TEST(DirectoryLimits, OneRecordBeyondThemInTheCommentIsEnough) {
  // A reader that picks the other record would read the large directory.
  constexpr uint64_t kBefore = 100ull << 20;
  const std::string honest = archiveEnd(kBefore, 1, 46, kBefore - 46, false);
  const std::string hidden = archiveEnd(kBefore, 100, kMaxZipDirectoryBytes + 1, 0, false);
  // The first record's comment length of 0 is replaced by 0x16 = 22, the size of the second
  // record, which so becomes the comment. The explicit length 2 keeps the zero byte in the string.
  std::string end = honest.substr(0, honest.size() - 2) + std::string("\x16\x00", 2) + hidden;
  const uint64_t fileSize = kBefore + end.size();
  const ZipFileReader read = [&](uint64_t offset, size_t size, std::string& bytes) {
    bytes.assign(size, '\0');
    for (size_t i = 0; i < size; ++i) {
      if (offset + i >= kBefore && offset + i < fileSize) bytes[i] = end[offset + i - kBefore];
    }
    return true;
  };
  EXPECT_FALSE(zipDirectoryWithinLimits(read, fileSize));
}

TEST_F(Reader, ArchiveWithMoreEntriesThanTheLimitDoesNotOpen) {
  // Exactly the limit still opens; one entry more is refused as an archive that cannot be opened.
  for (const uint64_t count : {kMaxZipEntries, kMaxZipEntries + 1}) {
    SCOPED_TRACE(count);
    std::vector<FixtureEntry> entries;
    entries.reserve(count);
    for (uint64_t i = 0; i < count; ++i) entries.emplace_back(std::to_string(i), "", FixtureEntry::kStored);
    writeZip(package, entries);
    int32_t result = -1;
    const ZipArchive archive = openZip(package, result);
    EXPECT_EQ(static_cast<bool>(archive), count <= kMaxZipEntries);
    EXPECT_EQ(result, count <= kMaxZipEntries ? kZipOk : kZipCannotOpen);
  }
}

}  // namespace
