// The native stand-in for Windows' file creation: read-only files refuse to
// be replaced as they do on Windows, and the times reach the file system.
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

TEST_F(PosixExtraction, AReadOnlyFileRefusesToBeReplaced) {
  fs::create_directory(dest);
  std::ofstream(at("Korvane.exe"), std::ios::binary) << "old";
  fs::permissions(at("Korvane.exe"), fs::perms::owner_read);
  writeZip(package, {{"first.txt", "1"}, {"Korvane.exe", "new"}});

  EXPECT_FALSE(extract());
  EXPECT_EQ(errorText, "TUnzipItem error code05");
  EXPECT_EQ(fileContent(at("first.txt")), "1");
  EXPECT_EQ(fileContent(at("Korvane.exe")), "old");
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
