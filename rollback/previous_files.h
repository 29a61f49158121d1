// Clearing what a previous installation left in the product folder: which
// entries the clean-up takes, and (Windows) taking them.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "rollback/manifest.h"

// The name an update's backup folder starts with (update_backup.h); the
// clean-up never takes or enters one.
inline constexpr wchar_t kBackupFolderPrefix[] = L"~korvane-update-";

// The names the clean-up keeps for the user at every depth, and the list of
// the product's files never names: the product's settings and data. In any
// case, as Windows opens them: the product asks for set.ini and is handed
// Set.ini.
inline constexpr const char* kKeptNames[] = {"set.ini", "hw.db", "korvane.zip"};
bool isKeptName(std::string_view name);
bool isKeptName(std::wstring_view name);

// The probe file the folder check writes into the product folder.
inline constexpr char kProbeName[] = ".lifile";

// Which files an update's clean-up takes. With the list of what the
// previous installation installed, those it names, the probe, and those the
// new package brings (a file of the user's by such a name gives way, into
// the backup); every other file stays, as the user's. Without a list (an
// installation older than lists), every file. Paths are relative to the
// product folder, UTF-8, "\" between folders; ASCII letters compared
// without case.
class CleanupScope {
 public:
  static CleanupScope everything() { return CleanupScope(); }
  static CleanupScope of(const std::vector<ManifestEntry>& listed, const std::vector<std::string>& incoming);

  // Leaves these files where they are, whatever else the scope takes: an
  // update by ranges keeps them as installed.
  void spare(const std::vector<std::string>& names);

  bool takesEverything() const { return !limited_ && spared_.empty(); }
  bool takes(std::string_view relative) const;
  bool spares(std::string_view relative) const;

 private:
  bool limited_ = false;
  std::set<std::string> names_;  // lower-cased
  std::set<std::string> spared_;
};

// One entry the clean-up takes: its full path and its path relative to the
// folder (both UTF-16), and whether it is a folder link.
struct PreviousFile {
  std::wstring path;
  std::wstring relative;
  bool folderLink = false;
};

// Windows only. What the clean-up of `folder` (UTF-16, ending in a
// backslash) deletes or unlinks under `scope`, in the order it would; empty
// when `folder` is itself a link or missing. At every depth, except kept
// names, backup folders and entries marked system, temporary or encrypted,
// which are neither taken nor entered; folders stay, even when emptied. A
// junction or symbolic link is taken itself and never followed, whatever
// the scope. `left`, when given, counts the files the scope left as not the
// product's.
std::vector<PreviousFile> previousFilesIn(const std::wstring& folder, const CleanupScope& scope = CleanupScope::everything(),
                                          size_t* left = nullptr);

// Windows only. Deletes what previousFilesIn(folder (UTF-8), everything)
// names: links themselves, files that can be deleted (read-only or in-use
// ones stay; nothing is reported). Names are read and deleted as UTF-16, so
// a name outside the ANSI code page is neither skipped nor taken for
// another.
void removePreviousFiles(const std::string& folder);

// Windows only. The list of what the installation in `productFolder`
// installed: its release manifest's (releaseList) where it has one that
// reads, else its kManifestName; each read through a handle that does not
// follow a link. None when neither is a plain file that reads, or within
// the size of any of ours.
std::optional<std::vector<ManifestEntry>> readInstalledList(const std::string& productFolder);

// What the clean-up does with one folder entry, from its name and attribute
// bits (Windows' FILE_ATTRIBUTE_* values). A link is recognised before
// anything else: one marked system would otherwise be left in place, and
// the extraction would later have to refuse the folder it stands for.
enum class CleanupAction {
  kLeave,   // ".", "..", a kept name, a backup folder, or marked system/temporary/encrypted
  kEnter,   // a real folder: cleaned in turn, then left in place
  kDelete,  // a file, when the scope takes it
  kUnlink,  // a junction or symbolic link: the link goes, its target stays
};
CleanupAction cleanupActionFor(std::wstring_view name, uint32_t attributes);
