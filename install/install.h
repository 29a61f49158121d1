// The install job's process-wide face for the wizard: one object whose run
// installs into a folder and reports through two callbacks, over the job
// itself (install/job.h), which takes values and reads no global.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "base/log_line.h"
#include "install/job.h"

// The product's version: the built-in one until a run's release service
// names another (which may be empty). Written by Install::run as it
// returns.
extern std::string productVersion;
// Empty until a run starts; then the folder the user confirmed, without the
// product's own subfolder. Written by Install::run as it starts.
// Both are written on the worker thread and may be read on another only
// once the run has returned: no lock guards them.
extern std::string chosenFolder;

// "https://" + downloadHost + "/products/korvane.zip": where the package is
// fetched from when the release service names none.
std::string fallbackPackageAddress();

// The request the wizard makes for `productFolder` (productFolderOf the
// chosen folder): the product's texts, every permission.
InstallRequest wizardRequest(const std::string& productFolder);

class Install {
 public:
  // The single job object, created on first use (safely from any thread)
  // and destroyed at process exit.
  static Install& instance();

  virtual ~Install();
  Install(const Install&) = delete;
  Install& operator=(const Install&) = delete;

  // Hands downloadPosition(percent) to onProgress with an empty text, when
  // set.
  void reportDownloadProgress(int32_t percent);

  // Windows only. Runs one installation into `productFolder` (the chosen
  // folder + "\Korvane", no trailing backslash) on the calling thread, as
  // runInstall says, with the wizard's request and the real steps. Sets
  // chosenFolder, reports every stage through onStage (which must be set)
  // and the positions through onProgress, then sets productVersion and
  // lastOutcome. Returns true when installed.
  bool run(const std::string& productFolder);

  // Asks a running run to give up its download, from any thread (the window
  // does when it is closed during an installation): see runInstall. A
  // request made before the run began counts; none outlives the run.
  void requestCancel() { cancelRequested_.store(true); }
  bool cancelRequested() const { return cancelRequested_.load(); }

  // What the last run came to; empty before the first.
  const InstallOutcome& lastOutcome() const { return lastOutcome_; }

  // Set by the window before a run; invoked on the worker thread.
  std::function<void(int32_t position, const std::string& text)> onProgress;
  std::function<void(int32_t stage)> onStage;
  // The run's log, when there is one: the folders, every step with what it
  // answered, every transfer, why a package was refused, the end report.
  LogLine log;
  // Full path of the current run's package file; empty before the first run.
  std::string packagePath;

 private:
  Install() = default;

  std::atomic<bool> cancelRequested_{false};
  InstallOutcome lastOutcome_;
};
