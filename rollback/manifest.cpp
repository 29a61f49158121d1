#include "rollback/manifest.h"

#include <algorithm>

#include "base/ascii.h"
#include "extract/entry_name.h"
#include "rollback/previous_files.h"

namespace {

// Windows' values, which this portable file cannot take from windows.h.
constexpr size_t kMaxListedPath = 260;  // MAX_PATH
constexpr uint32_t kNothingThere = 0xFFFFFFFF;  // INVALID_FILE_ATTRIBUTES
constexpr uint32_t kLinkBit = 0x400;            // FILE_ATTRIBUTE_REPARSE_POINT
constexpr uint32_t kFolderBit = 0x10;           // FILE_ATTRIBUTE_DIRECTORY

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// Empty (a doubled separator) or what Windows trims to something else; the
// characters no name holds are isSafeEntryName's.
bool isAcceptedComponent(std::string_view part) {
  return !part.empty() && part.back() != '.' && part.back() != ' ';
}

}  // namespace

std::optional<ManifestEntry> readManifestLine(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.empty()) return std::nullopt;
  if (isSeparator(line.front())) return std::nullopt;  // the drive's root, or \\server

  ManifestEntry entry;
  entry.folder = isSeparator(line.back());
  if (entry.folder) line.remove_suffix(1);
  size_t start = 0;
  std::string_view last;
  for (size_t i = 0; i <= line.size(); ++i) {
    if (i < line.size() && !isSeparator(line[i])) continue;
    last = line.substr(start, i - start);
    if (!isAcceptedComponent(last)) return std::nullopt;
    if (!entry.path.empty()) entry.path += '\\';
    entry.path.append(last);
    start = i + 1;
  }
  // The entry is joined to the product folder and handed to the ANSI calls.
  if (entry.path.size() >= kMaxListedPath) return std::nullopt;
  if (!isSafeEntryName(entry.path) || isKeptName(last)) return std::nullopt;
  return entry;
}

std::vector<ManifestEntry> readManifest(std::string_view text) {
  std::vector<ManifestEntry> entries;
  while (!text.empty()) {
    const size_t end = std::min(text.find('\n'), text.size());
    if (std::optional<ManifestEntry> entry = readManifestLine(text.substr(0, end))) {
      const bool seen = std::any_of(entries.begin(), entries.end(), [&](const ManifestEntry& known) {
        return equalsIgnoreCase(known.path, entry->path);
      });
      if (!seen) entries.push_back(std::move(*entry));
    }
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return entries;
}

std::vector<ManifestEntry> releaseList(const ReleaseManifest& release) {
  std::string text;
  std::vector<std::string> folders;
  for (const ReleaseEntry& entry : release.entries) {
    text += entry.name + "\n";
    for (size_t slash = entry.name.find('/'); slash != std::string::npos; slash = entry.name.find('/', slash + 1)) {
      std::string folder = entry.name.substr(0, slash + 1);
      if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(std::move(folder));
    }
  }
  for (const std::string& folder : folders) text += folder + "\n";
  text += kReleaseManifestName;
  return readManifest(text);
}

Removal removalFor(const ManifestEntry& entry, uint32_t attributes, bool behindLink) {
  if (behindLink || attributes == kNothingThere) return Removal::kLeave;
  if ((attributes & kLinkBit) != 0) return Removal::kRemoveLink;
  const bool isFolder = (attributes & kFolderBit) != 0;
  if (isFolder != entry.folder) return Removal::kLeave;
  return isFolder ? Removal::kRemoveFolder : Removal::kDeleteFile;
}
