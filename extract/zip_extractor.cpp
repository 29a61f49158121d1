#include "extract/zip_extractor.h"

ZipArchive openPackage(const std::string& zipPath, files::NativeFile file, std::string& errorText) {
  int32_t result = kZipOk;
  ZipArchive archive = files::OutputFileTraits::isValid(file) ? openZip(file, result) : openZip(zipPath, result);
  if (!archive) errorText = "OpenZip error code 02 " + zipPath + " " + describeZipResult(result);
  return archive;
}

bool ZipExtractor::extractAll(std::string zipPath, std::string destFolder, std::string& errorText) {
  const auto fail = [&](const char* text) {
    errorText = text;
    closeZip(archive);
    return false;
  };

  // 1. Both texts are needed before anything is opened.
  if (destFolder.empty() || zipPath.empty()) {
    errorText = "param error code:01";
    return false;
  }

  // 2. The reader explains the failed open.
  archive = openPackage(zipPath, archiveFile, errorText);
  if (!archive) return false;

  // 3.
  lastResult = setZipBaseFolder(archive, destFolder);
  if (lastResult != kZipOk) return fail("TSetUnzipBaseDir error code03");

  // 4. Index -1 asks for the count.
  lastResult = getZipEntry(archive, -1, entry);
  if (lastResult != kZipOk) return fail("TGetZipItem error code04");
  const int32_t count = entry.index;

  // 5. Strictly in archive order; the first entry that fails ends the run.
  for (int32_t i = 0; i < count; ++i) {
    lastResult = getZipEntry(archive, i, entry);
    if (lastResult == kZipOk) lastResult = extractZipEntry(archive, i, entry.name);
    if (lastResult != kZipOk) return fail("TUnzipItem error code05");
  }

  // 6.
  closeZip(archive);
  return true;
}
