#include "extract/package_check.h"

#include <algorithm>

#include "base/ascii.h"
#include "base/formatted.h"
#include "extract/failure_texts.h"
#include "extract/zip_extractor.h"

namespace {

constexpr uint64_t kSpareBytes = 16ull << 20;
constexpr uint32_t kMaxHeaderPointer = 64 * 1024;

// The first component of a safe entry name that names something, and
// whether more follow: "." stands for the folder it is in.
std::string_view firstComponent(std::string_view name, bool& more) {
  // "./bin/a.dll" gives "bin" with `more` true; "./a.dll" gives "a.dll" with `more` false.
  for (;;) {
    const size_t end = files::findSeparator(name);
    more = end != std::string_view::npos;
    if (!more || name.substr(0, end) != ".") return more ? name.substr(0, end) : name;
    name.remove_prefix(end + 1);
  }
}

}  // namespace

// No value means undecided: the caller must come back with at least `needed` bytes from the start
// of the file.
std::optional<bool> isWindowsProgram(std::string_view head, size_t& needed) {
  constexpr size_t kHeaderPointer = 0x3C;
  needed = kHeaderPointer + 4;
  if (head.size() >= 2 && head.substr(0, 2) != "MZ") return false;
  if (head.size() < needed) return std::nullopt;
  uint32_t pointer = 0;
  // The pointer is little-endian, so the highest byte goes in first: 80 00 00 00 gives 0x80, and
  // `needed` then becomes 132.
  for (int i = 3; i >= 0; --i) pointer = (pointer << 8) | static_cast<unsigned char>(head[kHeaderPointer + i]);
  // Too far to read for a check (Windows' own programs point within the
  // first kilobyte): taken for a program, which must then be signed.
  if (pointer > kMaxHeaderPointer) return true;
  needed = static_cast<size_t>(pointer) + 4;
  if (head.size() < needed) return std::nullopt;
  // The length is given because a plain literal would end at its first zero byte and never equal
  // four bytes.
  return head.substr(pointer, 4) == std::string_view("PE\0\0", 4);
}

// 640 MiB unpacked needs 10 + 16 MiB more, 666 in all. A sum that would overflow stays at the
// maximum instead of wrapping to a small number that seems to fit.
uint64_t spaceNeeded(uint64_t unpackedSize) {
  const uint64_t slack = unpackedSize / 64 + kSpareBytes;
  return unpackedSize > UINT64_MAX - slack ? UINT64_MAX : unpackedSize + slack;
}

// Windows drops trailing dots and blanks and ignores case, so names that would land on the same
// file must get the same key.
std::string rootFileKey(std::string_view name) {
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.remove_suffix(1);
  return toLowerAscii(name);
}

Result PackageCheck::run(const std::string& zipPath, const std::string& destFolder, uint64_t freeBytes) {
  program = uninstaller = -1;
  programs.clear();
  unpackedSize = 0;
  refusal.clear();
  entries.clear();
  entryIndexes.clear();
  hasManifest = false;
  manifestText.clear();
  fileNames.clear();
  keptIndexes.clear();
  keptFiles.clear();
  const auto fail = [&](std::string text, std::string why) {
    closeZip(archive);
    refusal = std::move(why);
    return Result::failure(ErrorCode::kPackageRefused, std::move(text));
  };

  std::string openText;
  archive = openPackage(zipPath, archiveFile, openText, keptNames.empty());
  if (!archive) return fail(openText, "not a ZIP archive that reads whole");
  if (destFolder.empty() || setZipBaseFolder(archive, destFolder) != kZipOk) {
    return fail(kBaseDirErrorText, formatted("the folder cannot take the package: %s", destFolder.c_str()));
  }
  ZipEntry entry;
  if (getZipEntry(archive, -1, entry) != kZipOk) return fail(kEntryCountErrorText, "no entry count");
  const int32_t count = entry.index;

  const std::string programKey = rootFileKey(kProgramName);
  const std::string uninstallerKey = rootFileKey(kUninstallerName);
  bool programIsFolder = false;
  std::vector<int32_t> fileEntries;
  std::vector<std::string> sortedKept = keptNames;
  std::sort(sortedKept.begin(), sortedKept.end());
  for (int32_t i = 0; i < count; ++i) {
    if (getZipEntry(archive, i, entry) != kZipOk) {
      return fail(kEntryErrorText, formatted("entry %d: its name is refused or unreadable", i));
    }
    if (files::pathLength(archive.baseFolder + entry.name) > files::kMaxPath) {
      return fail(kEntryErrorText, formatted("entry %d \"%s\": path too long", i, entry.name.c_str()));
    }
    unpackedSize = entry.fullSize > UINT64_MAX - unpackedSize ? UINT64_MAX : unpackedSize + entry.fullSize;
    if (entry.rawName == kReleaseManifestName) {
      // Last and stored, so that a reader of the archive's end finds it.
      if (i != count - 1 || !entry.stored || entry.fullSize > kMaxReleaseManifestBytes) {
        return fail(kEntryErrorText, formatted("entry %d: a release manifest that is not stored last", i));
      }
      const int32_t read = readZipEntry(archive, i, [this](const char* data, size_t size) {
        manifestText.append(data, size);
        return manifestText.size() <= kMaxReleaseManifestBytes;
      });
      if (read != kZipOk) return fail(kEntryErrorText, formatted("entry %d: the release manifest cannot be read", i));
      hasManifest = true;
    } else {
      entries.push_back({entry.rawName, entry.fullSize});
      entryIndexes.push_back(i);
    }
    const bool kept = std::binary_search(sortedKept.begin(), sortedKept.end(), entry.rawName);
    if (kept) keptIndexes.push_back(i);
    if ((entry.attributes & files::kFolder) == 0) {
      (kept ? keptFiles : fileNames).push_back(entry.name);
      if (!kept) fileEntries.push_back(i);
    }
    bool more = false;
    const std::string key = rootFileKey(firstComponent(entry.name, more));
    const bool folder = more || (entry.attributes & files::kFolder) != 0;
    if (key == programKey) {
      // A folder of that name, at any point, stands where the program must.
      programIsFolder = programIsFolder || folder;
      if (!folder) program = i;
    } else if (key == uninstallerKey && !folder) {
      uninstaller = i;
    }
  }
  if (program < 0) return fail(kNoProgramText, formatted("no %s at the root", kProgramName));
  if (programIsFolder) return fail(kNoProgramText, formatted("%s stands for a folder", kProgramName));
  if (spaceNeeded(unpackedSize) > freeBytes) {
    return fail(kEntryErrorText, formatted("needs %llu bytes, %llu are free",
                                                     static_cast<unsigned long long>(spaceNeeded(unpackedSize)),
                                                     static_cast<unsigned long long>(freeBytes)));
  }
  for (const int32_t i : fileEntries) {
    // Read as far as the answer needs: the start, then the PE header.
    std::string head;
    size_t needed = 64;
    std::optional<bool> isProgram;
    while (!isProgram) {
      const size_t asked = needed;
      if (readZipEntryHead(archive, i, asked, head) != kZipOk) {
        return fail(kEntryErrorText, formatted("entry %d: its data cannot be read", i));
      }
      isProgram = isWindowsProgram(head, needed);
      if (!isProgram && head.size() < asked) isProgram = false;  // shorter than its header says
    }
    if (*isProgram) programs.push_back(i);
  }
  return Result::success();
}
