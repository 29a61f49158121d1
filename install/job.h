// The install job as a function of values: a request and the steps go in,
// the outcome comes out; stages and download positions go to an observer on
// the calling thread. Nothing here reads a process-wide value. Portable.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "base/result.h"
#include "base/user_folders.h"
#include "install/steps.h"

// Stage numbers handed to the observer (and to Install::onStage). A
// successful run reports Started, Downloading, Extracting, CreatingShortcuts,
// Registering, Done in this order; a failed one ends with DownloadFailed or
// ExtractFailed. Every run's last report is exactly one of Done,
// DownloadFailed, ExtractFailed.
namespace InstallStage {
inline constexpr int32_t Started = 1;            // the package address is being asked for
inline constexpr int32_t Downloading = 2;        // download positions follow
inline constexpr int32_t Extracting = 3;         // the package is about to be unpacked
inline constexpr int32_t CreatingShortcuts = 4;  // the product's program is in place
inline constexpr int32_t Registering = 5;        // both links were attempted
inline constexpr int32_t Done = 10;              // installed; the end report follows
inline constexpr int32_t DownloadFailed = -2;    // no package file to unpack
inline constexpr int32_t ExtractFailed = -3;     // unpacking left no product program
}  // namespace InstallStage

// The operations of the run, in the order it first calls them.
enum class InstallStep : uint8_t {
  kNone,
  kRecovery,
  kStartReport,
  kVersionCheck,
  kDownload,
  kPackageCheck,
  kEndRunningCopies,
  kCleanUp,
  kExtraction,
  kRestore,
  kLinks,
  kRegistration,
  kEndReport,
};
const char* installStepName(InstallStep step);

// The fixed pauses: after each refused version check, after each package
// download, and after the registration (for whoever watches the uninstall
// entries to catch up before the run says it is done).
inline constexpr int kVersionRetryPauseMs = 1000;
inline constexpr int kDownloadEndPauseMs = 1000;
inline constexpr int kUninstallEntryPauseMs = 500;
inline constexpr int kVersionTries = 5;

// The product's texts as the run uses them.
struct ProductTexts {
  std::string name;       // the links' name; name + ".exe" is the program ended
  std::string publisher;
  std::string helpLink;
  std::string version;    // announced until the release service names another
};

// What the run may do besides putting the files in place.
struct InstallPermissions {
  bool sendReports = true;       // the start and end reports
  bool endRunningCopies = true;  // else a running copy keeps its files busy
  bool createLinks = true;
};

struct InstallRequest {
  std::string chosenFolder;   // as the user confirmed it
  std::string productFolder;  // productFolderOf(chosenFolder)
  ProductTexts product;
  // Where the package comes from when the release service names no address.
  std::string fallbackAddress;
  // A package file the user gave: installed instead of asking the release
  // service and downloading. Empty: from the network.
  std::string packageFile;
  InstallPermissions may;
};

struct InstallOutcome {
  int32_t stage = 0;      // the last stage reported: Done, DownloadFailed or ExtractFailed
  std::string version;    // the product's version: the package's own once it is checked, before that
                          // as the release service announced it
  std::string address;    // the package's address at the end
  InstallStep failedStep = InstallStep::kNone;
  Result error;           // ok when installed
  PackageSize package;    // for an extraction failure: the package's size
  bool installed() const { return stage == InstallStage::Done; }
};

// Told about the run as it goes, on the calling thread.
class InstallObserver {
 public:
  virtual ~InstallObserver() = default;
  virtual void stage(int32_t /*stage*/) {}
  virtual void position(int32_t /*position*/) {}
  // After each step, best-effort ones included, with what it answered.
  virtual void stepEnded(InstallStep /*step*/, const Result& /*result*/) {}
};

// Runs one installation: recovery of an update an earlier run left
// half-way, start report, package address (kVersionTries tries, then the
// fallback address), download (one more try from the fallback address),
// package check, end of running copies, recovery once more if it failed
// (an extraction failure when it fails again: no clean-up over a backup
// that is left), clean-up, extraction, links, registration, end report. `cancel`, which the caller
// owns and may set from any thread, stops a download at once and ends the
// run as a download failure; once the package is in, the run goes on to its
// end. Links, registration and the reports are best effort: their failures
// reach the observer only.
InstallOutcome runInstall(const InstallRequest& request, InstallSteps& steps, InstallObserver& observer,
                          const std::atomic<bool>& cancel);

// The end report of an outcome: status 0 and "success", or status 1 and the
// failure's text, in which the user's folders (InstallSteps::userFolders:
// the package's, the profile) are written by their names ("%TEMP%\").
struct EndReport {
  int status = 0;
  std::string text;
};
EndReport endReportOf(const InstallOutcome& outcome, const std::vector<UserFolder>& userFolders);

// The bar's scale, for the job and the window alike. Stages put it where
// stagePosition says; while the download lasts its percentage is spread
// over the positions from kDownloadFirstPosition to kDownloadLastPosition.
inline constexpr int32_t kDownloadFirstPosition = 5;
inline constexpr int32_t kDownloadLastPosition = 85;
// The bar's position at `stage`: 2, 5, 85, 95 and 98 for Started to
// Registering; -1 for a stage that leaves it (Done, the failures).
int32_t stagePosition(int32_t stage);
// Maps a download percentage (0..100) to a position 5..85 (percent * 0.8 +
// 5, truncated).
int32_t downloadPosition(int32_t percent);

