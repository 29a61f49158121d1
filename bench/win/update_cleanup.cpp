// The clean-up of an update, as an installation makes it now and as it made
// it before: the previous files moved into a backup and, after the
// registration, the backup deleted; beside the plain deletion. Each round
// unpacks PACKAGE into FOLDER (not timed) before each of the two.
//
//   update_cleanup PACKAGE FOLDER [ROUNDS]
//
// Result lines (timing.h, seconds, medians): update.backup (setting the
// previous files aside, then discarding them), update.delete_only
// (removePreviousFiles), update.files (files the clean-up takes).
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/wide_text.h"
#include "bench/timing.h"
#include "extract/zip_extractor.h"
#include "rollback/previous_files.h"
#include "rollback/update_backup.h"
#include "system/dll_search.h"

namespace {

bool unpack(const std::string& package, const std::string& folder) {
  ZipExtractor extractor;
  const Result unpacked = extractor.extractAll(package, folder);
  if (!unpacked.ok()) std::fprintf(stderr, "update_cleanup: %s\n", unpacked.text.c_str());
  return unpacked.ok();
}

}  // namespace

int main(int argc, char** argv) {
  restrictDllSearchToSystem32();
  if (argc < 3) {
    std::fprintf(stderr, "usage: update_cleanup PACKAGE FOLDER [ROUNDS]\n");
    return 2;
  }
  const std::string package = argv[1];
  const std::string folder = argv[2];
  const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
  std::vector<double> backups, deletions;
  double files = 0;
  for (int round = 0; round < rounds; ++round) {
    if (!unpack(package, folder)) return 1;
    files = static_cast<double>(previousFilesIn(toWide(CP_UTF8, folder) + L"\\").size());
    bench::Stopwatch watch;
    {
      UpdateBackup backup;
      const Result aside = backup.setPreviousFilesAside(folder, CleanupScope::everything());
      if (!aside.ok()) {
        std::fprintf(stderr, "update_cleanup: %s\n", aside.text.c_str());
        return 1;
      }
      backup.discard();
    }
    backups.push_back(watch.seconds());

    if (!unpack(package, folder)) return 1;
    watch.restart();
    removePreviousFiles(folder);
    deletions.push_back(watch.seconds());
    std::printf("round %d: backup %.3f s, delete only %.3f s\n", round + 1, backups.back(), deletions.back());
  }
  bench::result("update.files", files);
  bench::result("update.backup", bench::median(backups));
  bench::result("update.delete_only", bench::median(deletions));
  return 0;
}
