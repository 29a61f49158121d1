// What the clean-up does with each entry of the product folder, decided from
// its name and attributes alone, so that the cases Wine cannot make (a
// junction, a symbolic link, a mount point) are decided here like any other;
// and what an installed release names as the product's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rollback/manifest.h"
#include "rollback/previous_files.h"

namespace {

// Windows' attribute bits.
constexpr uint32_t kReadOnly = 0x1, kHidden = 0x2, kSystem = 0x4, kFolder = 0x10, kArchive = 0x20,
                   kNormal = 0x80, kTemporary = 0x100, kReparsePoint = 0x400, kEncrypted = 0x4000;

TEST(CleanUp, DecidesPerEntry) {
  const struct {
    const wchar_t* name;
    uint32_t attributes;
    CleanupAction action;
  } cases[] = {
      {L".", kFolder, CleanupAction::kLeave},
      {L"..", kFolder, CleanupAction::kLeave},
      {L"set.ini", kArchive, CleanupAction::kLeave},
      {L"hw.db", kNormal, CleanupAction::kLeave},
      {L"korvane.zip", kFolder, CleanupAction::kLeave},  // kept names cover folders too
      {L"set.ini", kArchive | kReparsePoint, CleanupAction::kLeave},  // kept, and never followed
      // Windows opens Set.ini for set.ini: the user's settings, whatever the case.
      {L"Set.ini", kArchive, CleanupAction::kLeave},
      {L"HW.DB", kNormal, CleanupAction::kLeave},
      {L"Korvane.Zip", kArchive, CleanupAction::kLeave},
      {L"set.ini.bak", kArchive, CleanupAction::kDelete},
      {L"xset.ini", kArchive, CleanupAction::kDelete},
      {L"set.in", kArchive, CleanupAction::kDelete},
      {L"Korvane.exe", kArchive, CleanupAction::kDelete},
      {L"old.dll", kHidden | kReadOnly, CleanupAction::kDelete},
      {L"\u65e5\u672c.dll", kArchive, CleanupAction::kDelete},  // outside any one code page
      {L"data", kFolder, CleanupAction::kEnter},
      // An update's backup is the update's own business, never the clean-up's.
      {L"~korvane-update-Ab3dE9xYz012", kFolder, CleanupAction::kLeave},
      {L"~korvane-update-planted", kFolder | kReparsePoint, CleanupAction::kLeave},
      {L"desktop.ini", kSystem, CleanupAction::kLeave},
      {L"cache", kFolder | kTemporary, CleanupAction::kLeave},
      {L"secret.txt", kEncrypted, CleanupAction::kLeave},
      // Links go themselves, whatever else they are marked: never entered,
      // never left for the extraction to write through.
      {L"junction", kFolder | kReparsePoint, CleanupAction::kUnlink},
      {L"link.dll", kArchive | kReparsePoint, CleanupAction::kUnlink},
      {L"system junction", kFolder | kSystem | kReparsePoint, CleanupAction::kUnlink},
      {L"hidden mount", kFolder | kHidden | kSystem | kReparsePoint, CleanupAction::kUnlink},
      {L"temporary link", kTemporary | kReparsePoint, CleanupAction::kUnlink},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cleanupActionFor(c.name, c.attributes), c.action) << c.attributes;
  }
}

}  // namespace

namespace {

// An installed release is known by its manifest: every entry, the folders
// on their way once, outer first, and the manifest itself; what the list
// would refuse stays out.
TEST(ReleaseList, NamesWhatTheManifestNamesAsTheListWould) {
  ReleaseManifest release;
  for (const char* name : {"Korvane.exe", "data/config.ini", "data/lang/de.lng", "lib/a.dll", "data/lang/fr.lng",
                           "uninstall.lst", "data/set.ini", "../outside.txt"}) {
    release.entries.push_back({name, 1, {}});
  }
  const std::vector<ManifestEntry> expected = {
      {"Korvane.exe", false},  {"data\\config.ini", false}, {"data\\lang\\de.lng", false},
      {"lib\\a.dll", false},   {"data\\lang\\fr.lng", false}, {"uninstall.lst", false},
      {"data", true},          {"data\\lang", true},          {"lib", true},
      {"release.manifest", false},
  };
  EXPECT_EQ(releaseList(release), expected);
}

}  // namespace
