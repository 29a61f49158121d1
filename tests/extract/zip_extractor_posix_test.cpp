// The native stand-in for Windows' file creation, where links can be made:
// nothing is written through a link or a second name of a file, a link in
// the way of an entry refuses it, a read-only file of the last version is
// replaced, and the times reach the file system.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "extract/zip_extractor.h"
#include "tests/extract/zip_fixture.h"

namespace {

using PosixExtraction = ExtractionTest;

namespace fs = std::filesystem;

TEST_F(PosixExtraction, AReadOnlyFileOfTheLastVersionIsReplaced) {
  fs::create_directory(dest);
  std::ofstream(at("Korvane.exe"), std::ios::binary) << "old";
  fs::permissions(at("Korvane.exe"), fs::perms::owner_read);
  writeZip(package, {{"first.txt", "1"}, {"Korvane.exe", "new"}});

  ASSERT_TRUE(extract()) << errorText;
  EXPECT_EQ(fileContent(at("Korvane.exe")), "new");
}

TEST_F(PosixExtraction, NothingIsWrittenThroughALinkOrASecondName) {
  // Files outside the product folder that names inside it lead to.
  const fs::path outside = fs::path(dest).parent_path() / "outside";
  fs::create_directories(outside / "folder");
  std::ofstream(outside / "hard.dll", std::ios::binary) << "outside hard";
  std::ofstream(outside / "soft.dll", std::ios::binary) << "outside soft";
  fs::create_directory(dest);
  fs::create_hard_link(outside / "hard.dll", at("hard.dll"));
  fs::create_symlink(outside / "soft.dll", at("soft.dll"));
  writeZip(package, {{"hard.dll", "new hard"}, {"soft.dll", "new soft"}});

  ASSERT_TRUE(extract()) << errorText;
  EXPECT_EQ(fileContent(at("hard.dll")), "new hard");
  EXPECT_EQ(fileContent(at("soft.dll")), "new soft");
  EXPECT_FALSE(fs::is_symlink(at("soft.dll")));
  EXPECT_EQ(fileContent((outside / "hard.dll").string()), "outside hard");
  EXPECT_EQ(fileContent((outside / "soft.dll").string()), "outside soft");
}

TEST_F(PosixExtraction, ALinkedFolderOnTheWayRefusesTheEntry) {
  const fs::path outside = fs::path(dest).parent_path() / "outside";
  const struct {
    const char* what;
    bool productFolderIsLink;
  } cases[] = {{"a folder on the way", false}, {"the product folder", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dest);
    fs::remove_all(outside);
    fs::create_directories(outside);
    if (c.productFolderIsLink) {
      fs::create_directory_symlink(outside, dest);
    } else {
      fs::create_directory(dest);
      fs::create_directory_symlink(outside, at("lib"));
    }
    writeZip(package, {{"lib/x.dll", "x"}});
    EXPECT_FALSE(extract());
    EXPECT_EQ(errorText, "TUnzipItem error code05");
    EXPECT_TRUE(fs::is_empty(outside)) << "written through the link";
  }
}

TEST_F(PosixExtraction, ReadOnlyEntriesAndTimesReachTheFile) {
  const files::FileTimes ntfs{132000000000000000 + 1234567, 0, 133000000000000000 + 1};
  FixtureEntry entry("a.dll", "a");
  entry.attributes = files::kReadOnly;
  entry.ntfsTimes = ntfs;
  writeZip(package, {entry});
  ASSERT_TRUE(extract()) << errorText;

  struct stat status {};
  ASSERT_EQ(stat(at("a.dll").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0222, 0u);
  const auto filetime = [](const timespec& time) {
    return static_cast<uint64_t>(time.tv_sec) * 10000000 +
           static_cast<uint64_t>(time.tv_nsec) / 100 + 116444736000000000;
  };
  EXPECT_EQ(filetime(status.st_mtim), ntfs.lastWrite);
  EXPECT_EQ(filetime(status.st_atim), ntfs.lastAccess);
}

}  // namespace
