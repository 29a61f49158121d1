// The uninstaller's copy in the temporary folder: made new in a folder of
// its own, held so that nobody can change it while it exists, and never
// made (nor left behind) where it could not be held.
#include "product/private_copy.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/rights.h"
#include "tests/support/scratch.h"

namespace {

// Read as the loader reads a program: sharing deletion with the holder.
std::string contentOf(const std::string& path) {
  const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "(cannot be read)";
  char bytes[256];
  DWORD read = 0;
  const bool ok = ReadFile(file, bytes, sizeof bytes, &read, nullptr);
  CloseHandle(file);
  return ok ? std::string(bytes, read) : "(cannot be read)";
}

class Copy : public ::testing::Test {
 protected:
  Copy() { std::ofstream(source, std::ios::binary) << "the uninstaller's bytes"; }
  ScratchFolder scratch;
  const std::string source = scratch.file("unins000.exe");
  const std::string folder = scratch.file("Korvane-uninstall-test");
};

TEST_F(Copy, NobodyCanChangeItWhileItIsHeld) {
  for (const bool deleteOnClose : {true, false}) {
    SCOPED_TRACE(deleteOnClose ? "delete on close" : "kept");
    std::filesystem::remove_all(folder);
    {
      PrivateCopy copy;
      ASSERT_TRUE(copy.make(source, folder, "unins000.exe", deleteOnClose));
      EXPECT_EQ(copy.path(), folder + "\\unins000.exe");
      EXPECT_EQ(contentOf(copy.path()), "the uninstaller's bytes");
      EXPECT_EQ(folderRightsProblem(folder, false), "");
      // Sharing is decided per open, whoever opens: as for another process.
      const HANDLE writer = CreateFileA(copy.path().c_str(), GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, 0, nullptr);
      EXPECT_EQ(writer, INVALID_HANDLE_VALUE) << "opened for writing";
      if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
      const std::string planted = scratch.file("planted.exe");
      std::ofstream(planted, std::ios::binary) << "someone else's program";
      EXPECT_FALSE(MoveFileExA(copy.path().c_str(), scratch.file("moved.exe").c_str(), 0)) << "renamed";
      EXPECT_FALSE(MoveFileExA(planted.c_str(), copy.path().c_str(), MOVEFILE_REPLACE_EXISTING)) << "replaced";
      EXPECT_FALSE(DeleteFileA(copy.path().c_str())) << "deleted";
      EXPECT_EQ(contentOf(copy.path()), "the uninstaller's bytes");
    }
    EXPECT_EQ(std::filesystem::exists(folder + "\\unins000.exe"), !deleteOnClose);
  }
}

TEST_F(Copy, NoneIsMadeWhereItCannotBeHeld) {
  // A folder of that name already there (planted, perhaps): not used.
  std::filesystem::create_directories(folder);
  PrivateCopy copy;
  EXPECT_FALSE(copy.make(source, folder, "unins000.exe", true));
  EXPECT_FALSE(copy);
  EXPECT_FALSE(std::filesystem::exists(folder + "\\unins000.exe"));
  // Nothing to copy: nothing left behind either.
  const std::string other = scratch.file("Korvane-uninstall-other");
  EXPECT_FALSE(copy.make(scratch.file("missing.exe"), other, "unins000.exe", true));
  EXPECT_FALSE(std::filesystem::exists(other));
}

// In the uninstaller's own folder, where only administrators write: each
// earlier copy's folder and file; the kept uninstaller beside them stays.
TEST_F(Copy, WhatEarlierRunsLeftIsRemoved) {
  const std::string kept = scratch.file("Uninstall");
  std::filesystem::create_directories(kept + "\\Ab12Cd34Ef56");
  std::ofstream(kept + "\\Ab12Cd34Ef56\\unins000.exe") << "left";
  std::ofstream(kept + "\\unins000.exe") << "the kept uninstaller";
  {
    PrivateCopy running;
    ASSERT_TRUE(running.make(source, kept + "\\Running12345", "unins000.exe", false));
    removeLeftCopies(kept);
    EXPECT_TRUE(std::filesystem::exists(running.path())) << "one still held stays";
  }
  EXPECT_FALSE(std::filesystem::exists(kept + "\\Ab12Cd34Ef56"));
  EXPECT_EQ(readFile(kept + "\\unins000.exe"), "the kept uninstaller");
}

// In the user's temporary folder, where the user's programs may swap any
// folder for another between two looks: only the one file an older
// uninstaller made there goes, opened inside a folder held meanwhile, and
// the folder once empty; nothing else of the user's, whatever it is named.
TEST_F(Copy, WhatOlderUninstallersLeftInTheTemporaryFolderGoesFileByFile) {
  const std::string temp = scratch.file("temp");
  std::filesystem::create_directories(temp + "\\Korvane-uninstall-old");
  std::ofstream(temp + "\\Korvane-uninstall-old\\unins000.exe") << "left";
  std::ofstream(temp + "\\Korvane-uninstall-1234-0.exe") << "left by an older uninstaller";
  // A folder of that name holding more than an uninstaller: its other
  // files stay, and so does it.
  std::filesystem::create_directories(temp + "\\Korvane-uninstall-more");
  std::ofstream(temp + "\\Korvane-uninstall-more\\unins000.exe") << "left";
  std::ofstream(temp + "\\Korvane-uninstall-more\\mine.txt") << "the user's";
  std::filesystem::create_directories(temp + "\\Korvane-uninstall-more\\inner");
  std::ofstream(temp + "\\someone else's.exe") << "kept";
  {
    PrivateCopy running;
    ASSERT_TRUE(running.make(source, temp + "\\Korvane-uninstall-running", "unins000.exe", false));
    removeCopiesLeftInTemp(temp, "Korvane-uninstall-", "unins000.exe");
    EXPECT_TRUE(std::filesystem::exists(running.path())) << "one still held stays";
  }
  EXPECT_FALSE(std::filesystem::exists(temp + "\\Korvane-uninstall-old"));
  EXPECT_FALSE(std::filesystem::exists(temp + "\\Korvane-uninstall-1234-0.exe"));
  EXPECT_FALSE(std::filesystem::exists(temp + "\\Korvane-uninstall-more\\unins000.exe"));
  EXPECT_EQ(readFile(temp + "\\Korvane-uninstall-more\\mine.txt"), "the user's");
  EXPECT_TRUE(std::filesystem::is_directory(temp + "\\Korvane-uninstall-more\\inner"));
  EXPECT_EQ(readFile(temp + "\\someone else's.exe"), "kept");
  // The copy that ran meanwhile goes the next time.
  removeCopiesLeftInTemp(temp, "Korvane-uninstall-", "unins000.exe");
  EXPECT_FALSE(std::filesystem::exists(temp + "\\Korvane-uninstall-running"));
}

}  // namespace
