// Reading where every entry lies from an archive's end alone, as an update
// by ranges does before it asks for any entry.
#include "extract/zip_directory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/extract/zip_fixture.h"

namespace {

// Builds one small archive per test, keeps its bytes in memory and cuts pieces out of them as a
// reader that fetches ranges would. The calls form a chain: readZipEnd turns the last bytes into a
// ZipEnd, readZipSpans takes the directory that ZipEnd locates and gives one span per entry, and
// storedEntryData uses a span to pick out a stored entry's data. The second test spoils one input
// at a time and expects no result at all.
class ZipDirectory : public testing::Test {
 protected:
  void SetUp() override {
    const std::string path = scratch.file("package.zip");
    writeZip(path, {{"Korvane.exe", sampleContent(200000, 1)},
                    {"data/", "", FixtureEntry::kFolder},
                    {"data/core.pak", sampleContent(90000, 2), FixtureEntry::kStored},
                    {"empty.txt", ""},
                    {"release.manifest", manifest, FixtureEntry::kStored}});
    // The tests cut and alter this copy; the file on disk is not read again.
    bytes = *fileContent(path);
  }

  ScratchFolder scratch;
  const std::string manifest = "korvane release 1\nproduct Korvane\n";
  std::string bytes;
};

TEST_F(ZipDirectory, PlacesEveryEntryFromTheLastBytesAlone) {
  // The end record alone places the directory; the directory places the rest.
  for (const size_t tailSize : {bytes.size(), size_t{4096}, size_t{22}}) {
    SCOPED_TRACE(tailSize);
    // Offsets count from the start of the whole file, so the cut tail has to say where it begins.
    // For the 22-byte tail that is the file's size less 22.
    const uint64_t tailOffset = bytes.size() - tailSize;
    const std::optional<ZipEnd> end = readZipEnd(std::string_view(bytes).substr(tailOffset), tailOffset, bytes.size());
    ASSERT_TRUE(end);
    EXPECT_EQ(end->entries, 5u);
    // With no archive comment the end record is its bare 22 bytes, and the directory touches it.
    EXPECT_EQ(end->directoryOffset + end->directorySize + 22, bytes.size());
    const std::optional<std::vector<EntrySpan>> spans =
        readZipSpans(std::string_view(bytes).substr(end->directoryOffset, end->directorySize), *end);
    ASSERT_TRUE(spans);
    std::vector<std::string> names;
    // Checks that the spans leave no gap: each must begin where the one before ended, the first at
    // 0 and the last ending at the directory.
    uint64_t next = 0;
    for (const EntrySpan& span : *spans) {
      names.push_back(span.name);
      // In archive order, side by side, each at its local header.
      EXPECT_EQ(span.offset, next) << span.name;
      EXPECT_EQ(bytes.substr(span.offset, 4), "PK\x03\x04") << span.name;
      next = span.offset + span.length;
    }
    EXPECT_EQ(next, end->directoryOffset);
    EXPECT_EQ(names, (std::vector<std::string>{"Korvane.exe", "data/", "data/core.pak", "empty.txt", "release.manifest"}));
    EXPECT_FALSE((*spans)[0].stored);
    const std::optional<std::string_view> text = storedEntryData(bytes, 0, spans->back());
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, manifest);
    // Only from bytes that hold it, and only for a stored entry.
    EXPECT_FALSE(storedEntryData(std::string_view(bytes).substr(spans->back().offset + 1), spans->back().offset + 1,
                                 spans->back()));
    // The first entry is deflated, so its raw bytes are not its content and none are given.
    EXPECT_FALSE(storedEntryData(bytes, 0, (*spans)[0]));
  }
}

TEST_F(ZipDirectory, AnEndThatDoesNotReadPlacesNothing) {
  const std::optional<ZipEnd> good = readZipEnd(bytes, 0, bytes.size());
  ASSERT_TRUE(good);
  // Start of the end record. This holds only while the fixture's archive carries no comment, as
  // the record is then the last 22 bytes.
  const size_t endAt = bytes.size() - 22;
  const auto withByte = [&](size_t at, char value) {
    std::string changed = bytes;
    changed[at] = value;
    return changed;
  };
  // In the byte edits, offset 20 of the record is the low byte of the comment length, here 5 with
  // nothing following. Offset 19 is the top byte of the little-endian directory offset, so 0x7F
  // puts the directory near 2 GB.
  const struct {
    const char* what;
    std::string bytes;
    uint64_t fileSize;
  } ends[] = {
      {"fewer bytes than a record", bytes.substr(bytes.size() - 21), bytes.size()},
      {"bytes that do not reach the end", bytes.substr(0, bytes.size() - 1), bytes.size()},
      {"a comment longer than what follows", withByte(endAt + 20, 5), bytes.size()},
      {"a directory past its end record", withByte(endAt + 19, 0x7F), bytes.size()},
      {"no end record", std::string(4096, 'x'), 4096},
  };
  for (const auto& c : ends) {
    EXPECT_FALSE(readZipEnd(c.bytes, c.fileSize - c.bytes.size(), c.fileSize)) << c.what;
  }

  const std::string directory = bytes.substr(good->directoryOffset, good->directorySize);
  ZipEnd moreEntries = *good;
  ++moreEntries.entries;
  ZipEnd before = *good;
  before.directoryOffset = 100;  // entries start past it
  std::string sameOffset = directory;
  // The second record's local header offset made the first's (0).
  const size_t second = directory.find("PK\x01\x02", 1);
  ASSERT_NE(second, std::string::npos);
  // A central directory record keeps its local header offset in the four bytes from 42.
  for (size_t i = 0; i < 4; ++i) sameOffset[second + 42 + i] = 0;
  const struct {
    const char* what;
    std::string directory;
    ZipEnd end;
  } directories[] = {
      {"a count other than the end record's", directory, moreEntries},
      {"an entry past the directory", directory, before},
      {"a cut record", directory.substr(0, directory.size() - 1), [&] {
         ZipEnd e = *good;
         // The size shrinks along with the bytes, so the two agree and only the cut record itself
         // can be the reason to refuse.
         --e.directorySize;
         return e;
       }()},
      {"two entries at one offset", sameOffset, *good},
  };
  for (const auto& c : directories) EXPECT_FALSE(readZipSpans(c.directory, c.end)) << c.what;
}

}  // namespace
