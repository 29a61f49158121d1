/*
 * Opens a package, points it at the destination folder, reads the entry count and unpacks the
 * entries one by one. The archive, the current entry and the last result are members these steps
 * share, so the base folder must be set before the first extraction. Failures leave through one
 * lambda, which closes the archive.
 */
#include "extract/zip_extractor.h"

#include <algorithm>

#include "extract/failure_texts.h"

ZipArchive openPackage(const std::string& zipPath, files::NativeFile file, std::string& errorText,
                       bool wholeFile) {
  int32_t result = kZipOk;
  ZipArchive archive =
      files::OutputFileTraits::isValid(file) ? openZip(file, result, wholeFile) : openZip(zipPath, result);
  if (!archive) errorText = kOpenZipErrorText + zipPath + " " + describeZipResult(result);
  return archive;
}

Result ZipExtractor::extractAll(std::string zipPath, std::string destFolder) {
  const auto fail = [&](std::string text) {
    closeZip(archive);
    return Result::failure(ErrorCode::kExtractionFailed, std::move(text), ErrorSource::kZip, lastResult);
  };

  // 1. Both texts are needed before anything is opened.
  lastResult = kZipOk;
  if (destFolder.empty() || zipPath.empty()) return fail(kParamErrorText);

  // 2. The reader explains the failed open.
  std::string openText;
  // A failed open leaves lastResult at kZipOk; its reason travels only in openText.
  archive = openPackage(zipPath, archiveFile, openText, kept.empty());
  if (!archive) return fail(openText);

  // 3.
  archive.made = made;
  lastResult = setZipBaseFolder(archive, destFolder);
  if (lastResult != kZipOk) return fail(kBaseDirErrorText);

  // 4. Index -1 asks for the count.
  lastResult = getZipEntry(archive, -1, entry);
  if (lastResult != kZipOk) return fail(kEntryCountErrorText);
  const int32_t count = entry.index;

  // 5. Strictly in archive order; the first entry that fails ends the run.
  for (int32_t i = 0; i < count; ++i) {
    if (beforeEntry && !beforeEntry(i, count)) {
      lastResult = kZipCannotWrite;
      return fail(kEntryErrorText);
    }
    // The search relies on kept being ascending; beforeEntry has already been asked about a
    // skipped entry.
    if (std::binary_search(kept.begin(), kept.end(), i)) continue;
    lastResult = getZipEntry(archive, i, entry);
    // With two digests, entries 0 and 1 can be checked, entry 2 cannot.
    const bool checked = static_cast<size_t>(i) < digests.size() && digests[static_cast<size_t>(i)].has_value();
    if (lastResult == kZipOk) {
      lastResult = extractZipEntry(archive, i, entry.name, checked ? &*digests[static_cast<size_t>(i)] : nullptr);
    }
    if (lastResult != kZipOk) return fail(kEntryErrorText);
  }

  // 6.
  closeZip(archive);
  return Result::success();
}
