// The check of a downloaded package before the installed product is
// touched: every way a package is refused, with the text the extraction
// would have given, and which entries end up as the programs.
#include "extract/package_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/extract/zip_fixture.h"

namespace {

namespace fs = std::filesystem;

// Small archives are written, some are then damaged, and PackageCheck::run must pass or refuse
// each with an exact text. The fixture's check() makes that call and leaves the outcome in
// errorText and packageCheck, where the tests read the entry indexes, the unpacked size and the
// open archive. Recognising a program by its first bytes is tested on its own as well, with images
// built in memory. The default free space is 1 TiB, so only the test about space can fail for lack
// of it.
constexpr uint64_t kPlenty = 1ull << 40;

// Bytes of the file at `path`, changed by `change` and written back.
void rewrite(const std::string& path, const std::function<void(std::string&)>& change) {
  // The whole file is in memory before the stream below truncates it; opening the stream first
  // would leave nothing to read.
  std::string bytes = fileContent(path).value();
  change(bytes);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class Check : public ExtractionTest {
 protected:
  bool check(uint64_t freeBytes = kPlenty) {
    // A known text goes in first, so a test can see that a passing check left it alone and that a
    // refusal replaced it.
    errorText = kTextBefore;
    const Result result = packageCheck.run(package, dest, freeBytes);
    if (!result.ok()) errorText = result.text;
    return result.ok();
  }
  // Kept as a member so that its results and its open archive outlive check(). A test that calls
  // check() repeatedly reuses this object, so every run must replace what the last one left.
  PackageCheck packageCheck;
};

TEST_F(Check, PassesAPackageAndFindsItsPrograms) {
  const std::string program = sampleContent(200000, 1);
  writeZip(package, {{"Korvane.exe", program},
                     {"unins000.exe", "u", FixtureEntry::kStored},
                     {"data/", "", FixtureEntry::kFolder},
                     {"data/core.pak", sampleContent(5000, 2)}});
  ASSERT_TRUE(check()) << errorText;
  EXPECT_EQ(errorText, kTextBefore);
  // Programs are named by their position in the archive, counted from 0 in the order written,
  // folders included.
  EXPECT_EQ(packageCheck.program, 0);
  EXPECT_EQ(packageCheck.uninstaller, 1);
  EXPECT_EQ(packageCheck.unpackedSize, 200000u + 1 + 5000);
  EXPECT_FALSE(fs::exists(dest)) << "a check writes nothing";

  // The archive stays open for reading the program.
  std::string read;
  ASSERT_EQ(readZipEntry(packageCheck.archive, packageCheck.program,
                         [&](const char* data, size_t size) {
                           read.append(data, size);
                           return true;
                         }),
            kZipOk);
  EXPECT_TRUE(read == program);
  // The same entry is read a second time from the open archive; a callback that returns false
  // stops the reading and is reported as a failed write.
  EXPECT_EQ(readZipEntry(packageCheck.archive, packageCheck.program,
                         [](const char*, size_t) { return false; }),
            kZipCannotWrite);
}

TEST_F(Check, TheProgramIsTheEntryThatExtractionLeavesLast) {
  // Windows drops trailing dots and blanks and ignores case: all three are
  // one file, and the last one written is what runs.
  writeZip(package, {{"Korvane.exe", "first"},
                     {"unins000.exe", "u"},
                     {"KORVANE.EXE", "second"},
                     {"./korvane.exe. ", "third"},
                     {"bin/Korvane.exe", "elsewhere"}});
  ASSERT_TRUE(check()) << errorText;
  // Entries 0, 2 and 3 all come down to Korvane.exe in the top folder, so the last of them, 3,
  // counts. Entry 4 has the same file name but lies in bin, so it does not.
  EXPECT_EQ(packageCheck.program, 3);
  EXPECT_EQ(packageCheck.uninstaller, 1);
}

TEST_F(Check, RefusesWhatCannotBeInstalled) {
  const std::string openFailure = "OpenZip error code 02 " + package + " Couldn't create/open file";
  const std::string code05 = "TUnzipItem error code05";
  // A sound package: the cases that use it can be refused only for what their spoil step does to
  // the file.
  const std::vector<FixtureEntry> good = {{"Korvane.exe", sampleContent(100000, 3)},
                                          {"unins000.exe", "u"}};
  struct Case {
    std::string what;
    std::vector<FixtureEntry> entries;
    std::function<void()> spoil;  // after the archive is written, if set
    std::string text;
  };
  // The fixed part of a ZIP local header is 30 bytes, so byte 30 is the first letter of the first
  // name. Making it k leaves Korvane.exe in the central directory and korvane.exe in the local
  // header.
  const std::vector<Case> cases = {
      {"an error page", good,
       [&] { std::ofstream(package, std::ios::binary | std::ios::trunc) << "<html>404 Not Found</html>"; },
       openFailure},
      {"an empty file", good, [&] { std::ofstream(package, std::ios::binary | std::ios::trunc); },
       openFailure},
      {"cut in half", good,
       [&] { rewrite(package, [](std::string& bytes) { bytes.resize(bytes.size() / 2); }); },
       openFailure},
      {"a local header that disagrees with the directory", good,
       [&] { rewrite(package, [](std::string& bytes) { bytes[30] = 'k'; }); },  // K of the first name
       openFailure},
      {"no program", {{"unins000.exe", "u"}, {"readme.txt", "r"}}, {}, "unzip error 03"},
      {"the program in a subfolder only", {{"bin/Korvane.exe", "k"}}, {}, "unzip error 03"},
      {"the program as a folder", {{"Korvane.exe/", "", FixtureEntry::kFolder}}, {}, "unzip error 03"},
      {"a folder where the program must be",
       {{"Korvane.exe", "k"}, {"Korvane.exe/x.dll", "x"}}, {}, "unzip error 03"},
      {"a device name", {{"Korvane.exe", "k"}, {"lib/NUL.dll", "n"}}, {}, code05},
      {"a name beyond the path limit", {{"Korvane.exe", "k"}, {std::string(300, 'n'), "n"}}, {},
       code05},
      // Names that stand for the checked program itself, or another file.
      {"a second program as its data stream", {{"Korvane.exe", "k"}, {"Korvane.exe::$DATA", "x"}}, {}, code05},
      {"a second program as a stream of it", {{"Korvane.exe", "k"}, {"Korvane.exe:x", "x"}}, {}, code05},
      {"a second program by its short name", {{"Korvane.exe", "k"}, {"KORVAN~1.EXE", "x"}}, {}, code05},
      {"an encrypted entry", {{"Korvane.exe", "k"}, {"lib/x.dll", "x", FixtureEntry::kEncrypted}}, {}, code05},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a newly written archive, so damage done by the one before does not
    // carry over.
    writeZip(package, c.entries);
    if (c.spoil) c.spoil();
    EXPECT_FALSE(check());
    EXPECT_EQ(errorText, c.text);
    EXPECT_FALSE(packageCheck.archive) << "closed after a failure";
    EXPECT_FALSE(fs::exists(dest));
  }
}

TEST_F(Check, HandsOverTheReleaseManifestOnlyWhereAReaderOfTheEndFindsIt) {
  const std::string manifest = "korvane release 1\n";
  const std::vector<FixtureEntry> entries = {{"Korvane.exe", "k"}, {"data/x y.pak", "xy"}};
  // The last check's archive closed first: Windows lets no one replace an
  // open file.
  const auto writePackage = [&](const std::vector<FixtureEntry>& written) {
    packageCheck = PackageCheck();
    writeZip(package, written);
  };
  // Stored last: handed over, and left out of the entries the manifest must list.
  std::vector<FixtureEntry> last = entries;
  last.push_back({"release.manifest", manifest, FixtureEntry::kStored});
  writePackage(last);
  ASSERT_TRUE(check()) << errorText;
  EXPECT_TRUE(packageCheck.hasManifest);
  EXPECT_EQ(packageCheck.manifestText, manifest);
  ASSERT_EQ(packageCheck.entries.size(), 2u);
  EXPECT_EQ(packageCheck.entries[1].name, "data/x y.pak");
  EXPECT_EQ(packageCheck.entries[1].size, 2u);
  EXPECT_EQ(packageCheck.entryIndexes, (std::vector<int32_t>{0, 1}));

  writePackage(entries);
  ASSERT_TRUE(check()) << errorText;
  EXPECT_FALSE(packageCheck.hasManifest) << "none: the caller refuses it";
  EXPECT_EQ(packageCheck.entries.size(), 2u);

  const struct {
    const char* what;
    std::vector<FixtureEntry> entries;
  } refused[] = {
      {"deflated", {entries[0], entries[1], {"release.manifest", manifest + std::string(4000, 'x')}}},
      {"not last", {entries[0], {"release.manifest", manifest, FixtureEntry::kStored}, entries[1]}},
      {"larger than any manifest",
       {entries[0], {"release.manifest", std::string(kMaxReleaseManifestBytes + 1, 'm'), FixtureEntry::kStored}}},
  };
  for (const auto& c : refused) {
    writePackage(c.entries);
    EXPECT_FALSE(check()) << c.what;
    EXPECT_EQ(errorText, "TUnzipItem error code05") << c.what;
  }
}

// A PE image with its header where e_lfanew points; `at` 0 leaves it out.
std::string portableExecutable(uint32_t at, size_t size = 512) {
  std::string image(size, '\0');
  image[0] = 'M', image[1] = 'Z';
  // Writes the offset at 0x3C with its lowest byte first: 0x4000 becomes 00 40 00 00. The image
  // must therefore have at least 0x40 bytes.
  for (int i = 0; i < 4; ++i) image[0x3C + i] = static_cast<char>((at >> (8 * i)) & 0xFF);
  // The length 4 is given because a plain literal would end at its first zero byte. A header that
  // would not fit is left out while the offset still points to it, as with 0x7FFFFFFF in an image
  // of 0x40 bytes.
  if (at != 0 && at + 4 <= size) image.replace(at, 4, std::string("PE\0\0", 4));
  return image;
}

// No value means that the bytes given cannot settle it: cut to 0x82, the image holds only two of
// the four signature bytes at 0x80. An offset far beyond any head that is read counts as a
// program, so a huge value cannot hide one.
TEST(WindowsProgram, KnownByItsContent) {
  const struct {
    const char* what;
    std::string head;
    std::optional<bool> program;
  } cases[] = {
      {"a program", portableExecutable(0x80), true},
      {"its header far in", portableExecutable(0x4000, 0x4004), true},
      {"text", "just some text, longer than a DOS header is ......................", false},
      {"MZ without PE", portableExecutable(0), false},
      {"MZ pointing past the end", portableExecutable(0x80).substr(0, 0x82), std::nullopt},
      {"too short to tell", "MZ", std::nullopt},
      {"empty", "", std::nullopt},
      {"pointing beyond what is read for a check", portableExecutable(0x7FFFFFFF, 0x40), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    size_t needed = 0;
    EXPECT_EQ(isWindowsProgram(c.head, needed), c.program);
  }
}

// Every program and library is found, whatever the name says; names only
// are not enough.
TEST_F(Check, FindsEveryProgramByItsContent) {
  writeZip(package, {{"Korvane.exe", portableExecutable(0x80, 300000)},
                     {"unins000.exe", "not a program, but named as one", FixtureEntry::kStored},
                     {"lib/", "", FixtureEntry::kFolder},
                     {"lib/helper.dll", portableExecutable(0xF8)},
                     {"data/extra.dat", portableExecutable(0x100, 4096), FixtureEntry::kStored},
                     {"data/short.bin", "MZ"},
                     {"data/dos.com", portableExecutable(0)},
                     {"data/far.bin", portableExecutable(0x3000, 0x3004)},
                     {"readme.txt", sampleContent(70000, 6)}});
  ASSERT_TRUE(check()) << errorText;
  // Entry 1 has only the name of a program, 5 ends after MZ and 6 has no PE header, so none of
  // them is listed. Entry 7 is, though its header starts at 12288, four bytes before its end.
  const std::vector<int32_t> expected{0, 3, 4, 7};
  EXPECT_EQ(packageCheck.programs, expected);
}

TEST_F(Check, ThePackageMustFitTheFreeSpaceWithItsMargin) {
  writeZip(package, {{"Korvane.exe", sampleContent(300000, 4)}, {"data.bin", sampleContent(70000, 5)}});
  const uint64_t needed = spaceNeeded(370000);
  // The margin is at least 16 MiB: 370000 + 16777216 = 17147216 bytes or more.
  EXPECT_GT(needed, 370000u + (16u << 20) - 1);
  EXPECT_TRUE(check(needed)) << errorText;
  // The limit is exact: the needed amount itself passes, one byte less is refused.
  EXPECT_FALSE(check(needed - 1));
  EXPECT_EQ(errorText, "TUnzipItem error code05");
  // Adding the margin to a size this near the top would wrap to a small number that any disk could
  // satisfy, so the sum stops at the maximum.
  EXPECT_EQ(spaceNeeded(UINT64_MAX - 5), UINT64_MAX) << "no wrap-around";
}

}  // namespace
