// Install::run: the installation from the start report to the end report.
#include <windows.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <system_error>
#include <thread>

#include "base/settings.h"
#include "extract/package_check.h"
#include "extract/zip_extractor.h"
#include "install/install.h"
#include "install/held_file.h"
#include "install/previous_files.h"
#include "service/http.h"
#include "service/telemetry.h"
#include "service/version_check.h"
#include "system/processes.h"
#include "system/product.h"
#include "system/registration.h"
#include "system/shortcuts.h"
#include "system/signature.h"
#include "system/utilities.h"

namespace {

constexpr char kSystem[] = "win";
constexpr int kVersionTries = 5;

// One piece of work on a thread of its own while the run waits on the
// network; joined when the run needs it done, and on every way out. Without
// a thread the work is left undone: it only saves time.
class Beside {
 public:
  explicit Beside(void (*work)()) {
    try {
      thread_ = std::thread(work);
    } catch (const std::system_error&) {
    }
  }
  ~Beside() { finish(); }
  Beside(const Beside&) = delete;
  Beside& operator=(const Beside&) = delete;

  void finish() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::thread thread_;
};

int secondsSince(std::time_t start) { return static_cast<int>(std::time(nullptr) - start); }

std::string temporaryFolder() {
  char buffer[MAX_PATH] = {};
  const DWORD length = GetTempPathA(MAX_PATH, buffer);
  return length > 0 && length < MAX_PATH ? std::string(buffer, length) : std::string();
}

// The end report of a failed run. Its text may name the package's path,
// which lies under the user's profile: the folder goes as "%TEMP%\".
void reportFailure(const std::string& failureText, int elapsed) {
  reportInstallEnd(1, withTemporaryFolderHidden(failureText, temporaryFolder()), elapsed, kSystem);
}

// Free bytes for us on the volume of `folder`, which may not exist yet: the
// nearest folder on its way that does. When no answer comes at all, no
// limit: a package is not refused on a guess.
uint64_t freeSpaceFor(std::string folder) {
  for (;;) {
    ULARGE_INTEGER available = {};
    if (GetDiskFreeSpaceExA(folder.c_str(), &available, nullptr, nullptr)) return available.QuadPart;
    const size_t cut = folder.find_last_of("\\/");
    if (cut == std::string::npos || cut + 1 >= folder.size()) return UINT64_MAX;
    // Down to the drive's root, with its separator: "C:" alone is another folder.
    folder.resize(cut == 2 && folder[1] == ':' ? cut + 1 : cut);
  }
}

// Whether entry `index` of the checked package is a program the maker
// signed. It is unpacked into a file of the run, held while its signature
// is checked, then deleted; the program installed is unpacked again from
// the same held package.
bool isMakersProgram(PackageCheck& check, int32_t index) {
  HeldFile copy(temporaryFolder() + randomName(12) + ".exe");
  if (!copy.create()) return false;
  const auto write = [&copy](const char* data, size_t size) { return copy.write(data, size); };
  if (readZipEntry(check.archive, index, write) != kZipOk) return false;
  return checkSignature(copy.handle(), copy.path(), settings::makerSigner).trusted;
}

// Whether the package can be installed, before anything of the installed
// product is touched; `failureText` gets the extraction's text otherwise.
bool isInstallable(const HeldFile& package, const std::string& folder, std::string& failureText) {
  PackageCheck check;
  check.archiveFile = package.handle();
  if (!check.run(package.path(), folder, freeSpaceFor(folder), failureText)) return false;
  for (const int32_t program : {check.program, check.uninstaller}) {
    if (program >= 0 && !isMakersProgram(check, program)) {
      failureText = "TUnzipItem error code05";
      return false;
    }
  }
  return true;
}

}  // namespace

bool Install::run(const std::string& folder) {
  // A request made before the run began still counts; one run's request is
  // not left to the next.
  struct ClearCancel {
    std::atomic<bool>& flag;
    ~ClearCancel() { flag.store(false); }
  } clearCancel{cancelRequested_};
  // libcurl's set-up is the job's, not the program start's; a failure shows
  // in every transfer.
  prepareTransfers();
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

  // STEP 2: the download, with one more try from the fixed address. The
  // package is made under a name nobody can foretell, new (never over or
  // through what is there), on its first bytes, and stays held by us from
  // then until it is deleted; only whether it was made counts afterwards.
  packagePath = temporaryFolder() + randomName(12) + ".zip";
  HeldFile package(packagePath);
  std::string failureText = "download error";
  const DownloadSink sink = [&package](const char* data, size_t size) {
    // A name taken already: the transfer fails, whatever is there stays.
    if (!package.created() && !package.create()) return false;
    return package.write(data, size);
  };
  // Positions go to the window; a cancel request stops the transfer.
  const DownloadProgress progress = [this](int32_t percent) {
    if (cancelRequested()) return false;
    if (percent >= 0) reportDownloadProgress(percent);
    return true;
  };
  // The signature checks' set-up costs nothing of the package: done while
  // the download runs instead of after it.
  Beside signaturesPrepared(prepareSignatureChecks);
  if (cancelRequested() || downloadFile(address, sink, failureText, progress) != 0) {
    package.discard();
    if (!cancelRequested()) {
      address = fallbackPackageAddress();
      if (downloadFile(address, sink, failureText, progress) != 0) package.discard();
    }
  }
  if (cancelRequested()) {
    // Whatever arrived is not the whole package.
    package.discard();
    failureText += kCancelledByUser;
    onStage(InstallStage::DownloadFailed);
    reportFailure(failureText, secondsSince(start));
    return false;
  }
  signaturesPrepared.finish();
  if (!package.created()) {
    failureText += " [file no exist]";
    onStage(InstallStage::DownloadFailed);
    reportFailure(failureText, secondsSince(start));
    return false;
  }

  // The end of a package that cannot be installed, or whose extraction
  // failed: the extraction's text and the package's size.
  const auto extractionFailed = [&](std::string text) {
    const uint32_t size = fileSize(packagePath);
    const DWORD code = GetLastError();  // after the size query, as reported
    char detail[64] = {};
    std::snprintf(detail, sizeof detail, "GetLastError():%d size %u", static_cast<int>(code),
                  static_cast<unsigned>(size));
    onStage(InstallStage::ExtractFailed);
    const int elapsed = secondsSince(start);
    reportFailure(text + detail, elapsed);
    package.discard();
    return false;
  };

  // STEP 3: a package that cannot be installed (an error page saved as the
  // package, a broken archive, a program the maker did not sign) must fail
  // while the installed product still works.
  failureText = "unzip error 03";
  if (!isInstallable(package, folder, failureText)) {
    onStage(InstallStage::Extracting);
    return extractionFailed(failureText);
  }

  // Make room for the new files.
  terminateProcessesByName("Korvane.exe");
  removePreviousFiles(folder);
  onStage(InstallStage::Extracting);

  // STEP 4: unpack, reading the package through the handle we made it
  // with. An old Korvane.exe that survived a failed extraction is no
  // installation.
  ZipExtractor extractor;
  extractor.archiveFile = package.handle();
  const bool extracted = extractor.extractAll(packagePath, folder, failureText);
  const std::string program = folder + "\\Korvane.exe";
  if (!extracted || !pathExists(program)) return extractionFailed(failureText);

  // STEP 5: links and registration, both best effort.
  package.discard();
  onStage(InstallStage::CreatingShortcuts);
  createDesktopShortcut(program, productName, 0);
  createStartMenuShortcut(program, productName, 0);
  onStage(InstallStage::Registering);
  writeProductRegistration();
  onStage(InstallStage::Done);
  reportInstallEnd(0, "success", secondsSince(start), kSystem);
  return true;
}
