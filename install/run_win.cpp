// Install::run: the installation from the start report to the end report.
#include <windows.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "extract/zip_extractor.h"
#include "install/install.h"
#include "install/package_hold.h"
#include "install/previous_files.h"
#include "service/http.h"
#include "service/telemetry.h"
#include "service/version_check.h"
#include "system/processes.h"
#include "system/product.h"
#include "system/registration.h"
#include "system/shortcuts.h"
#include "system/utilities.h"

namespace {

constexpr char kSystem[] = "win";
constexpr int kVersionTries = 5;

int secondsSince(std::time_t start) { return static_cast<int>(std::time(nullptr) - start); }

std::string temporaryFolder() {
  char buffer[MAX_PATH] = {};
  const DWORD length = GetTempPathA(MAX_PATH, buffer);
  return length > 0 && length < MAX_PATH ? std::string(buffer, length) : std::string();
}

}  // namespace

bool Install::run(const std::string& folder) {
  // A request made before the run began still counts; one run's request is
  // not left to the next.
  struct ClearCancel {
    std::atomic<bool>& flag;
    ~ClearCancel() { flag.store(false); }
  } clearCancel{cancelRequested_};
  reportInstallStart(kSystem);
  const std::time_t start = std::time(nullptr);
  onStage(InstallStage::Started);

  // STEP 1: the package address. Five refusals (each followed by a pause)
  // fall back to the fixed address; an accepted answer ends the tries even
  // when the address it gave is empty.
  std::string address;
  for (int attempt = 1; attempt <= kVersionTries && !cancelRequested(); ++attempt) {
    if (checkVersion(address, productVersion) == 0) break;
    Sleep(1000);
    if (attempt == kVersionTries) address = fallbackPackageAddress();
  }
  onStage(InstallStage::Downloading);

  // STEP 2: the download, with one more try from the fixed address. Only the
  // file's existence counts afterwards.
  packagePath = temporaryFolder() + randomName(12) + ".zip";
  DeleteFileA(packagePath.c_str());
  std::string failureText = "download error";
  // Positions go to the window; a cancel request stops the transfer.
  const DownloadProgress progress = [this](int32_t percent) {
    if (cancelRequested()) return false;
    if (percent >= 0) reportDownloadProgress(percent);
    return true;
  };
  if (cancelRequested() || downloadFile(address, packagePath, failureText, progress) != 0) {
    DeleteFileA(packagePath.c_str());
    if (!cancelRequested()) {
      address = fallbackPackageAddress();
      downloadFile(address, packagePath, failureText, progress);
    }
  }
  if (cancelRequested()) {
    // Whatever arrived is not the whole package.
    DeleteFileA(packagePath.c_str());
    failureText += kCancelledByUser;
    onStage(InstallStage::DownloadFailed);
    reportInstallEnd(1, failureText, secondsSince(start), kSystem);
    return false;
  }
  PackageHold hold(packagePath);
  if (!pathExists(packagePath)) {
    failureText += " [file no exist]";
    onStage(InstallStage::DownloadFailed);
    reportInstallEnd(1, failureText, secondsSince(start), kSystem);
    return false;
  }

  // STEP 3: make room for the new files.
  terminateProcessesByName("Korvane.exe");
  removePreviousFiles(folder);
  onStage(InstallStage::Extracting);

  // STEP 4: unpack. Only the product's program tells whether it worked.
  failureText = "unzip error 03";
  if (!pathExists(packagePath)) {
    onStage(InstallStage::DownloadFailed);
    reportInstallEnd(1, failureText, secondsSince(start), kSystem);
    return false;
  }
  ZipExtractor().extractAll(packagePath, folder, failureText);
  hold.release();
  const std::string program = folder + "\\Korvane.exe";

  if (!pathExists(program)) {
    const uint32_t size = fileSize(packagePath);
    const DWORD code = GetLastError();  // after the size query, as reported
    char detail[64] = {};
    std::snprintf(detail, sizeof detail, "GetLastError():%d size %u", static_cast<int>(code),
                  static_cast<unsigned>(size));
    onStage(InstallStage::ExtractFailed);
    const int elapsed = secondsSince(start);
    failureText += detail;
    reportInstallEnd(1, failureText, elapsed, kSystem);
    DeleteFileA(packagePath.c_str());
    return false;
  }

  // STEP 5: links and registration, both best effort.
  DeleteFileA(packagePath.c_str());
  onStage(InstallStage::CreatingShortcuts);
  createDesktopShortcut(program, productName, 0);
  createStartMenuShortcut(program, productName, 0);
  onStage(InstallStage::Registering);
  writeProductRegistration();
  onStage(InstallStage::Done);
  reportInstallEnd(0, "success", secondsSince(start), kSystem);
  return true;
}
