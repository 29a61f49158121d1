// What the clean-up does with each entry of the product folder, decided from
// its name and attributes alone, so that the cases Wine cannot make (a
// junction, a symbolic link, a mount point) are decided here like any other.
#include <gtest/gtest.h>

#include <string>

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
      {L".", kFolder, CleanupAction::Leave},
      {L"..", kFolder, CleanupAction::Leave},
      {L"set.ini", kArchive, CleanupAction::Leave},
      {L"hw.db", kNormal, CleanupAction::Leave},
      {L"korvane.zip", kFolder, CleanupAction::Leave},  // kept names cover folders too
      {L"set.ini", kArchive | kReparsePoint, CleanupAction::Leave},  // kept, and never followed
      // Windows opens Set.ini for set.ini: the user's settings, whatever the case.
      {L"Set.ini", kArchive, CleanupAction::Leave},
      {L"HW.DB", kNormal, CleanupAction::Leave},
      {L"Korvane.Zip", kArchive, CleanupAction::Leave},
      {L"set.ini.bak", kArchive, CleanupAction::Delete},
      {L"xset.ini", kArchive, CleanupAction::Delete},
      {L"set.in", kArchive, CleanupAction::Delete},
      {L"Korvane.exe", kArchive, CleanupAction::Delete},
      {L"old.dll", kHidden | kReadOnly, CleanupAction::Delete},
      {L"\u65e5\u672c.dll", kArchive, CleanupAction::Delete},  // outside any one code page
      {L"data", kFolder, CleanupAction::Enter},
      // An update's backup is the update's own business, never the clean-up's.
      {L"~korvane-update-Ab3dE9xYz012", kFolder, CleanupAction::Leave},
      {L"~korvane-update-planted", kFolder | kReparsePoint, CleanupAction::Leave},
      {L"desktop.ini", kSystem, CleanupAction::Leave},
      {L"cache", kFolder | kTemporary, CleanupAction::Leave},
      {L"secret.txt", kEncrypted, CleanupAction::Leave},
      // Links go themselves, whatever else they are marked: never entered,
      // never left for the extraction to write through.
      {L"junction", kFolder | kReparsePoint, CleanupAction::Unlink},
      {L"link.dll", kArchive | kReparsePoint, CleanupAction::Unlink},
      {L"system junction", kFolder | kSystem | kReparsePoint, CleanupAction::Unlink},
      {L"hidden mount", kFolder | kHidden | kSystem | kReparsePoint, CleanupAction::Unlink},
      {L"temporary link", kTemporary | kReparsePoint, CleanupAction::Unlink},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cleanupActionFor(c.name, c.attributes), c.action) << c.attributes;
  }
}

}  // namespace
