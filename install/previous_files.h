// Clearing what a previous installation left in the product folder.
#pragma once

#include <cstdint>
#include <string>

// Deletes every file below `folder`, at every depth, except those named
// exactly "set.ini", "hw.db" or "korvane.zip" (case-sensitive) and entries
// marked system, temporary or encrypted, which are neither deleted nor
// entered. Folders stay, even when emptied. A junction or symbolic link is
// removed itself and never followed, so nothing outside `folder` is touched.
// Files that cannot be deleted (read-only, in use) stay; nothing is reported.
void removePreviousFiles(const std::string& folder);

// What the clean-up does with one folder entry, from its name and attribute
// bits (Windows' FILE_ATTRIBUTE_* values).
enum class CleanupAction {
  Leave,   // ".", "..", a kept name, or marked system/temporary/encrypted
  Enter,   // a real folder: cleaned in turn, then left in place
  Delete,  // a file
  Unlink,  // a junction or symbolic link: the link goes, its target stays
};
CleanupAction cleanupActionFor(const char* name, uint32_t attributes);
