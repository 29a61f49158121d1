// The clean-up on a real folder under Windows: what it takes and leaves at
// every depth, names outside every code page, a file in use; and which list
// tells it what the installation's files are. The rules
// alone are cleanup_decision_test.cpp's; the backup it moves into is tested
// with the run (tests/install/run_test.cpp).
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/win_handles.h"
#include "rollback/manifest.h"
#include "rollback/previous_files.h"
#include "tests/support/scratch.h"

namespace {

TEST(CleanUp, KeepsKeptNamesAndFoldersAtEveryDepth) {
  ScratchFolder scratch;
  const std::filesystem::path root = scratch.path() / "Korvane";
  // In any case: Windows opens Set.ini for set.ini. (Names differing only
  // in case cannot share a folder.)
  const char* kept[] = {"set.ini", "hw.db", "korvane.zip", "sub/set.ini", "sub/deeper/hw.db", "other/Set.ini",
                        "other/HW.DB"};
  const char* removed[] = {"Korvane.exe", "other/set.ini.old", "sub/a.dll", "sub/deeper/b.txt"};
  for (const auto& list : {std::vector<const char*>(std::begin(kept), std::end(kept)),
                           std::vector<const char*>(std::begin(removed), std::end(removed))}) {
    for (const char* name : list) {
      std::filesystem::create_directories((root / name).parent_path());
      std::ofstream(root / name) << name;
    }
  }
  std::filesystem::create_directories(root / "empty");
  const std::filesystem::path system = root / "desktop.ini";
  std::ofstream(system) << "system";
  SetFileAttributesA(system.string().c_str(), FILE_ATTRIBUTE_SYSTEM);
  const std::filesystem::path busy = root / "sub" / "busy.dll";
  std::ofstream(busy) << "busy";
  ScopedHandle held(CreateFileA(busy.string().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));

  // A name no ANSI code page of the West holds: read and deleted as itself.
  const std::wstring wide = (root / "sub").wstring() + L"\\\u65e5\u672c\u8a9e.dll";
  { ScopedHandle made(CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr)); }
  ASSERT_NE(GetFileAttributesW(wide.c_str()), INVALID_FILE_ATTRIBUTES);

  removePreviousFiles(root.string());

  EXPECT_EQ(GetFileAttributesW(wide.c_str()), INVALID_FILE_ATTRIBUTES);
  for (const char* name : kept) EXPECT_TRUE(std::filesystem::exists(root / name)) << name;
  for (const char* name : removed) EXPECT_FALSE(std::filesystem::exists(root / name)) << name;
  for (const char* folder : {"sub", "sub/deeper", "other", "empty"}) {
    EXPECT_TRUE(std::filesystem::is_directory(root / folder)) << folder;
  }
  EXPECT_TRUE(std::filesystem::exists(system));
  EXPECT_TRUE(std::filesystem::exists(busy));  // in use: stays, nothing reported
}

}  // namespace

namespace {

// An installation is known by its release manifest where it has one that
// reads, and by its uninstall.lst otherwise.
TEST(InstalledList, TheReleaseManifestBeforeTheList) {
  ScratchFolder scratch;
  const std::filesystem::path root = scratch.path() / "Korvane";
  std::filesystem::create_directories(root);
  const std::string digest(64, 'a');
  const std::string manifest = "korvane release 1\nproduct Korvane\nversion 9.3.0\ndate 2027-01-02\n"
                               "entry 1 " + digest + " Korvane.exe\nentry 1 " + digest + " data/a.txt\n"
                               "key test\nsignature " + std::string(128, 'b') + "\n";
  std::ofstream(root / "uninstall.lst", std::ios::binary) << "Korvane.exe\r\nold.dll\r\nuninstall.lst\r\n";
  const std::vector<ManifestEntry> fromList = {{"Korvane.exe", false}, {"old.dll", false}, {"uninstall.lst", false}};
  EXPECT_EQ(readInstalledList(root.string()), fromList) << "no manifest yet";

  std::ofstream(root / "release.manifest", std::ios::binary) << manifest;
  const std::vector<ManifestEntry> fromManifest = {
      {"Korvane.exe", false}, {"data\\a.txt", false}, {"data", true}, {"release.manifest", false}};
  EXPECT_EQ(readInstalledList(root.string()), fromManifest);

  std::ofstream(root / "release.manifest", std::ios::binary) << manifest.substr(0, 40);
  EXPECT_EQ(readInstalledList(root.string()), fromList) << "a manifest that does not read";
}

}  // namespace
