// The install job's process-wide face for the wizard and the silent run:
// one object whose run installs into a folder and reports through two
// callbacks, over the job itself (install/job.h), which takes values and
// reads no global.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "base/log_line.h"
#include "install/job.h"
#include "language/text_table.h"

// The product's version: the built-in one until a run's release service
// names another (which may be empty). Written by Install::run as it
// returns.
extern std::string productVersion;
// Empty until a run starts; then the folder the user confirmed, without the
// product's own subfolder. Set by whoever starts the run, before it, on the
// thread that runs it; read by the run for the registration.
// Both may be read on another thread only once the run has returned: no
// lock guards them.
extern std::string chosenFolder;

// "https://" + downloadHost + "/products/korvane.zip": where the package is
// fetched from when the release service names none.
std::string fallbackPackageAddress();

// The request the wizard makes for `chosen`, the folder the user confirmed:
// the product folder made from it, the product's texts, every permission.
InstallRequest wizardRequest(const std::string& chosen);

class Install {
 public:
  // The single job object, created on first use and destroyed at process
  // exit.
  static Install& instance();

  Install(const Install&) = delete;
  Install& operator=(const Install&) = delete;

  // Windows only. Runs one installation into `productFolder`, which is
  // productFolderOf(chosenFolder) (set first), on the calling thread, as
  // runInstall says, with the wizard's request and the real steps. Reports
  // every stage through onStage (which must be set) and the positions
  // through onProgress, then sets productVersion. `cancel` is the caller's
  // (see runInstall); `log` is told the folders, every step with what it
  // answered, every transfer, why a package was refused, and the end
  // report. The outcome's installed() is the run's truth value.
  InstallOutcome run(const std::string& productFolder, const std::atomic<bool>& cancel, const LogLine& log = {});

  // Set by the window before a run; invoked on the worker thread.
  std::function<void(int32_t position, const std::string& text)> onProgress;
  std::function<void(int32_t stage)> onStage;

  // Full path of the current run's package file; empty before the first run.
  const std::string& packagePath() const { return packagePath_; }

  // Every run installs the package file `path` (UTF-8, whole) instead of
  // asking the release service and downloading (InstallRequest::packageFile).
  // Set before the first run.
  void givePackage(std::string path) { givenPackage_ = std::move(path); }

  // Every run speaks `language` (English until set): it is what the release
  // service and the reports are told, and the shortcuts' description's.
  void speak(TextTable language) { language_ = std::move(language); }

 private:
  Install() = default;

  std::string packagePath_;
  std::string givenPackage_;
  TextTable language_{"en", {}, {}};
};
