// The uninstaller's list of what the package brought: "uninstall.lst" at the
// package's root (or, where the package was a signed release, its release
// manifest: releaseList), one path per line relative to the product folder, "\" or
// "/" between folders and a separator at the end of a folder's path. The
// uninstaller removes what the list names and nothing else, so the files the
// user keeps or adds in the product folder stay; the next update's clean-up
// takes what it names, and not the user's files either. Portable.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "release/release_manifest.h"

inline constexpr char kManifestName[] = "uninstall.lst";

struct ManifestEntry {
  std::string path;  // relative, "\" between folders, none at either end
  bool folder = false;

  bool operator==(const ManifestEntry& other) const {
    return path == other.path && folder == other.folder;
  }
};

// One line of the list (a CR before its end allowed) as an entry; nothing for
// an empty line and for every line that could name something outside the
// product folder or other than what it says: a drive, a leading separator,
// a "." or ".." component, a component ending in a dot or a blank (Windows
// drops those: ".. " is ".."), a character no file name holds (controls,
// < > : " | ? *; ":" also opens a file's streams), a device name (CON,
// NUL.txt, COM1, ...), or 260 characters (MAX_PATH) or more. The names kept for the
// user ("set.ini", "hw.db", "korvane.zip", any case, at any depth) are never
// taken either.
std::optional<ManifestEntry> readManifestLine(std::string_view line);

// Every entry of the list, in order, each path once.
std::vector<ManifestEntry> readManifest(std::string_view text);

// What an installed release manifest names as the product's, as the list
// would: each of its entries, then every folder on their way (once, the
// outer before the inner), then the manifest itself; names the list would
// refuse are left out the same way. An installation that has a manifest is
// known by it: the list is one of its entries.
std::vector<ManifestEntry> releaseList(const ReleaseManifest& release);

enum class Removal {
  kLeave,         // missing, not what the entry says it is, or behind a link
  kDeleteFile,    // a file
  kRemoveFolder,  // a folder, once empty: never emptied by us
  kRemoveLink,    // a junction or symbolic link named by the entry: the link
                 // goes, what it points to stays
};

// What the uninstaller does with an entry, from the attributes of what is at
// its path (Windows' attribute bits; 0xFFFFFFFF, INVALID_FILE_ATTRIBUTES,
// when nothing is) and whether any folder
// on the way from the product folder down to it is a link (or no folder):
// nothing is ever removed through a link, since a link may lead anywhere on
// the machine and the uninstaller runs elevated.
Removal removalFor(const ManifestEntry& entry, uint32_t attributes, bool behindLink);
