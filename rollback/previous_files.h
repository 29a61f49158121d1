// Clearing what a previous installation left in the product folder: which
// entries the clean-up takes, and (Windows) taking them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The name an update's backup folder starts with (update_backup.h); the
// clean-up never takes or enters one.
inline constexpr wchar_t kBackupFolderPrefix[] = L"~korvane-update-";

// Windows only. Deletes every file below `folder` (UTF-8), at every depth, except
// those named "set.ini", "hw.db" or "korvane.zip" (in any case),
// backup folders, and entries marked system, temporary or encrypted, which
// are neither deleted nor entered. Folders stay, even when emptied. A junction or
// symbolic link is removed itself and never followed, so nothing outside
// `folder` is touched; a `folder` that is itself one is left alone. Names
// are read and deleted as UTF-16, so a name outside the ANSI code page is
// neither skipped nor taken for another. Files that cannot be deleted
// (read-only, in use) stay; nothing is reported.
void removePreviousFiles(const std::string& folder);

// One entry the clean-up takes: its full path and its path relative to the
// folder (both UTF-16), and whether it is a folder link.
struct PreviousFile {
  std::wstring path;
  std::wstring relative;
  bool folderLink = false;
};

// Windows only. What removePreviousFiles would delete or unlink, in the order
// it would; empty when `folder` (UTF-16, ending in a backslash) is itself a
// link or missing.
std::vector<PreviousFile> previousFilesIn(const std::wstring& folder);

// What the clean-up does with one folder entry, from its name and attribute
// bits (Windows' FILE_ATTRIBUTE_* values). A link is recognised before
// anything else: one marked system would otherwise be left in place, and
// the extraction would later have to refuse the folder it stands for.
enum class CleanupAction {
  Leave,   // ".", "..", a kept name, a backup folder, or marked system/temporary/encrypted
  Enter,   // a real folder: cleaned in turn, then left in place
  Delete,  // a file
  Unlink,  // a junction or symbolic link: the link goes, its target stays
};
CleanupAction cleanupActionFor(std::wstring_view name, uint32_t attributes);
