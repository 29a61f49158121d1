// What the uninstaller removes: the package's files and folders (by its
// manifest, rollback/manifest.h), the two links and the two registry keys
// of the installation, and running copies of the product first.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "rollback/manifest.h"

// Paths are UTF-8 and go to the wide calls: a product installed into a folder
// outside the ANSI code page is removed like any other.

// True when `path` is a folder and not a junction or symbolic link.
bool isRealFolder(const std::string& path);

// The manifest in `productFolder`, read whole; empty when it cannot be read.
std::vector<ManifestEntry> readInstalledManifest(const std::string& productFolder);

struct RemovedFiles {
  int files = 0;    // files and file links
  int folders = 0;  // folders and folder links
};

// Removes what the entries name below `productFolder` as removalFor() says:
// the files (read-only ones too) in the list's order, then the folders, the
// deepest first and only those that are empty by then. Entries that are
// missing, cannot be removed (in use) or are reached through a link stay;
// calling it again retries them. Adds what went to `removed`.
void removeEntries(const std::string& productFolder, const std::vector<ManifestEntry>& entries,
                   RemovedFiles& removed);

// Deletes Korvane.lnk from the all-users desktop and the top of the
// all-users Start menu. Returns how many were there and went.
int removeLinks();

// Deletes HKLM\Software\Korvane and the uninstall entry, with whatever is
// below them, in the 32-bit view. Returns how many were there and went.
int removeRegistryKeys();

// Ends every running Korvane.exe (terminateProcessesByName) and waits up to
// `timeoutMs` for them to be gone, so their files can be deleted. False when
// one was still running at the end.
bool endRunningProduct(DWORD timeoutMs);

// The names left directly in `folder`, in the order the system lists them.
std::vector<std::string> namesIn(const std::string& folder);
