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

TEST_F(Copy, WhatEarlierRunsLeftIsRemoved) {
  const std::string temp = scratch.file("temp");
  std::filesystem::create_directories(temp + "\\Korvane-uninstall-old\\");
  std::ofstream(temp + "\\Korvane-uninstall-old\\unins000.exe") << "left";
  std::ofstream(temp + "\\Korvane-uninstall-1234-0.exe") << "left by an older uninstaller";
  std::ofstream(temp + "\\someone else's.exe") << "kept";
  {
    PrivateCopy running;
    ASSERT_TRUE(running.make(source, temp + "\\Korvane-uninstall-running", "unins000.exe", false));
    removeLeftCopies(temp, "Korvane-uninstall-");
    EXPECT_TRUE(std::filesystem::exists(running.path())) << "one still held stays";
  }
  EXPECT_FALSE(std::filesystem::exists(temp + "\\Korvane-uninstall-old"));
  EXPECT_FALSE(std::filesystem::exists(temp + "\\Korvane-uninstall-1234-0.exe"));
  EXPECT_TRUE(std::filesystem::exists(temp + "\\someone else's.exe"));
}

}  // namespace
