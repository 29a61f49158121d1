// Clearing what a previous installation left in the product folder.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Windows only. Deletes every file below `folder` (UTF-8), at every depth, except
// those named exactly "set.ini", "hw.db" or "korvane.zip" (case-sensitive)
// and entries marked system, temporary or encrypted, which are neither
// deleted nor entered. Folders stay, even when emptied. A junction or
// symbolic link is removed itself and never followed, so nothing outside
// `folder` is touched; a `folder` that is itself one is left alone. Names
// are read and deleted as UTF-16, so a name outside the ANSI code page is
// neither skipped nor taken for another. Files that cannot be deleted
// (read-only, in use) stay; nothing is reported.
void removePreviousFiles(const std::string& folder);

// What the clean-up does with one folder entry, from its name and attribute
// bits (Windows' FILE_ATTRIBUTE_* values). A link is recognised before
// anything else: one marked system would otherwise be left in place, and
// the extraction would later have to refuse the folder it stands for.
enum class CleanupAction {
  Leave,   // ".", "..", a kept name, or marked system/temporary/encrypted
  Enter,   // a real folder: cleaned in turn, then left in place
  Delete,  // a file
  Unlink,  // a junction or symbolic link: the link goes, its target stays
};
CleanupAction cleanupActionFor(std::wstring_view name, uint32_t attributes);
