// The install job's steps over the release service, the extraction and
// Windows. Windows only. One object serves one run: it makes and holds that
// run's package file.
#pragma once

#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/log_line.h"
#include "crypto/sha256.h"
#include "install/held_file.h"
#include "install/kept_download.h"
#include "install/steps.h"
#include "language/text_table.h"
#include "release/release_manifest.h"
#include "rollback/update_backup.h"
#include "rollback/update_points.h"
#include "service/download.h"
#include "system/signature.h"
#include "system/worker_thread.h"

struct PackageCheck;

class SystemSteps final : public InstallSteps {
 public:
  // Names the package file (%ProgramData%\Korvane\Downloads\package.zip,
  // kept there with what identifies it until it is installed; where that
  // folder cannot be had, the temporary folder, 12 random characters,
  // ".zip", never kept) and sets libcurl up: its set-up is the run's, not
  // the program start's. `log` is told of every transfer and of why a
  // package was refused. `language` is the run's: the one the release
  // service and the reports are told, and the shortcuts' description's.
  explicit SystemSteps(LogLine log = {}, TextTable language = {"en", {}, {}});
  ~SystemSteps() override;
  SystemSteps(const SystemSteps&) = delete;
  SystemSteps& operator=(const SystemSteps&) = delete;

  Result reportStart() override;
  Result reportEnd(int status, const std::string& text, int elapsedSeconds) override;
  Result checkVersion(std::string& address, std::string& version) override;
  Result download(const std::string& address, const std::string& version, const std::string& productFolder,
                  const PercentReport& progress) override;
  bool packageMade() const override { return package_.created(); }
  Result usePackage(const std::string& path) override;
  void discardPackage() override;
  void keepPackage() override;
  const std::string& packagePath() const override { return package_.path(); }
  std::vector<UserFolder> userFolders() const override;
  PackageSize packageSize() override;
  Result checkPackage(const std::string& productFolder, const std::string& announcedVersion,
                      std::string& version) override;
  Result endRunningCopies(const std::string& programName) override;
  Result recoverInterruptedUpdates(const std::string& productFolder) override;
  Result setPreviousFilesAside(const std::string& productFolder) override;
  Result extractPackage(const std::string& productFolder) override;
  void newFilesInPlace() override { backup_.markExtracted(); }
  Result restorePreviousFiles() override { return backup_.restore(); }
  void discardPreviousFiles() override { backup_.discard(); }
  bool fileExists(const std::string& path) override;
  Result createLinks(const std::string& program, const std::string& name) override;
  Result registerProduct(const ProductRegistration& registration) override;
  void pause(int milliseconds) override;
  int64_t secondsNow() override;

  bool goesOnAt(UpdatePoint point) override { return passes(updatePoints_, point); }

  // Test hook: the fixed pauses last at most `milliseconds`.
  void setPauseLimitForTesting(int milliseconds) { pauseLimit_ = milliseconds; }
  // Test hook: told of every point the update passes (the backup's and the
  // extraction's too); false fails the update there.
  void setUpdatePointHookForTesting(UpdatePointHook hook) {
    updatePoints_ = hook;
    backup_.setPointHookForTesting(std::move(hook));
  }
  // Test hook: the download's stall limit, its waits between tries and its
  // routes (service/download.h).
  void setDownloadOptionsForTesting(const DownloadOptions& options) { downloadOptions_ = options; }
  // Test hook: the package's largest size, and the room it must leave on
  // the temporary folder's volume (kMaxPackageBytes, kKeptFreeBytes).
  void setPackageLimitsForTesting(uint64_t maxBytes, uint64_t keptFreeBytes) {
    maxPackageBytes_ = maxBytes;
    keptFreeBytes_ = keptFreeBytes;
  }

  // No package is larger; a download past it stops and fails.
  static constexpr uint64_t kMaxPackageBytes = 4ull << 30;
  // A download stops and fails rather than leave less room than this on the
  // temporary folder's volume: the system needs it more than we do.
  static constexpr uint64_t kKeptFreeBytes = 1ull << 30;

 private:
  void awaitSignatureChecks();
  const std::string& languageTag() const { return language_.language; }
  // The maker, its roots open: the set-up's, or made now without one.
  const Signer& maker();
  std::optional<ReleaseManifest> checkRelease(const PackageCheck& check, const std::string& announcedVersion);
  // An update by ranges of the package at `address` over the release in
  // `productFolder`, going on from `kept` when that is of the same package
  // and ranges. Fails as download() does; where the whole package should
  // come instead, `whole` says why.
  Result downloadByRanges(const std::string& address, const std::string& version, const std::string& productFolder,
                          const PercentReport& progress, const KeptDownload* kept, std::string& whole);
  // What identifies the package file, written beside it, dated now.
  void keepIdentity(KeptDownload kept);
  // Whether `size` more bytes of the package are welcome; logs why not.
  bool packageMayGrow(size_t size);
  // Whether the product's programs, as installed, are still the maker's.
  Result checkInstalledPrograms(const std::string& productFolder);
  // The product folder's uninstaller copied where only administrators write
  // (system/data_folder.h), its signature checked as it lies there: what the
  // uninstall entry names, so that no user who may change a folder above the
  // product folder can swap what Settings runs elevated. Its path, or empty
  // when none could be kept (then `why` says why).
  std::string keepUninstaller(const std::string& productFolder, std::string& why);

  LogLine log_;
  TextTable language_;
  // The folder a download is kept in for the next run; empty: none.
  const std::string downloads_;
  HeldFile package_;
  UpdateBackup backup_;
  // The signature checks' set-up, done beside the download instead of
  // after it; joined before the first check and on every way out. It opens
  // the maker's roots once for all the checks of the run.
  WorkerThread signaturesPrepared_;
  Signer maker_;
  int pauseLimit_ = INT_MAX;
  UpdatePointHook updatePoints_;
  DownloadOptions downloadOptions_;
  uint64_t maxPackageBytes_ = kMaxPackageBytes;
  uint64_t keptFreeBytes_ = kKeptFreeBytes;
  uint64_t packageBytes_ = 0;     // written into the package so far
  uint64_t nextSpaceCheck_ = 0;   // at this size the free room is asked again
  bool packageHasUninstaller_ = false;
  // What the checked package will make: the clean-up takes a file of these
  // names even where the previous installation's list does not name it.
  std::vector<std::string> packageFiles_;
  // An update by ranges: the entries installed as they are, which the
  // package file does not hold (the archive's names), and then the check's
  // names of their files and their indexes.
  std::vector<std::string> keptEntries_;
  std::vector<std::string> keptFiles_;
  std::vector<int32_t> keptIndexes_;
  // What the release manifest says each entry's bytes are, by entry index.
  std::vector<std::optional<Sha256Digest>> packageDigests_;
};
