#include "install/system_steps.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <system_error>

#include "base/formatted.h"
#include "base/settings.h"
#include "base/wide_text.h"
#include "extract/package_check.h"
#include "extract/zip_extractor.h"
#include "rollback/update_points.h"
#include "service/download.h"
#include "service/http.h"
#include "service/telemetry.h"
#include "service/version_check.h"
#include "system/processes.h"
#include "system/registration.h"
#include "system/shortcuts.h"
#include "system/signature.h"
#include "system/utilities.h"

namespace {

constexpr char kSystem[] = "win";

// Free bytes for us on the volume of `folder`, which may not exist yet: the
// nearest folder on its way that does. When no answer comes at all, no
// limit: a package is not refused on a guess.
uint64_t freeSpaceFor(std::string folder) {
  for (;;) {
    ULARGE_INTEGER available = {};
    const std::wstring wide = toWide(CP_UTF8, folder);
    if (!wide.empty() && GetDiskFreeSpaceExW(wide.c_str(), &available, nullptr, nullptr)) return available.QuadPart;
    const size_t cut = folder.find_last_of("\\/");
    if (cut == std::string::npos || cut + 1 >= folder.size()) return UINT64_MAX;
    // Down to the drive's root, with its separator: "C:" alone is another folder.
    folder.resize(cut == 2 && folder[1] == ':' ? cut + 1 : cut);
  }
}

// Whether entry `index` of the checked package is a program the maker
// signed; `why` says what was found otherwise. It is unpacked into a file of
// the run, held while its signature is checked, then deleted; the program
// installed is unpacked again from the same held package.
bool isMakersProgram(PackageCheck& check, int32_t index, std::string& why) {
  HeldFile copy(temporaryFolder() + randomName(12) + ".exe");
  if (!copy.create()) {
    why = formatted("its copy cannot be made (Win32 error %lu)", GetLastError());
    return false;
  }
  const auto write = [&copy](const char* data, size_t size) { return copy.write(data, size); };
  if (readZipEntry(check.archive, index, write) != kZipOk) {
    why = "its data cannot be read";
    return false;
  }
  const SignatureCheck signature = checkSignature(copy.handle(), copy.path(), settings::makerSigner);
  if (signature.trusted) return true;
  why = formatted("not signed by %s (WinVerifyTrust 0x%08lX%s%s)", settings::makerSigner,
                  static_cast<unsigned long>(signature.status), signature.subject.empty() ? "" : ", signer ",
                  signature.subject.c_str());
  return false;
}

}  // namespace

SystemSteps::SystemSteps(LogLine log)
    : log_(std::move(log)), package_(temporaryFolder() + randomName(12) + ".zip"), backup_(log_) {
  // A failure shows in every transfer.
  prepareTransfers();
}

SystemSteps::~SystemSteps() { awaitSignatureChecks(); }

void SystemSteps::awaitSignatureChecks() {
  if (signaturesPrepared_.joinable()) signaturesPrepared_.join();
}

Result SystemSteps::reportStart() { return reportInstallStart(kSystem, log_); }

Result SystemSteps::reportEnd(int status, const std::string& text, int elapsedSeconds) {
  return reportInstallEnd(status, text, elapsedSeconds, kSystem, log_);
}

Result SystemSteps::checkVersion(std::string& address, std::string& version) {
  return ::checkVersion(address, version, log_);
}

Result SystemSteps::download(const std::string& address, const PercentReport& progress) {
  if (!signaturesPrepared_.joinable()) {
    try {
      signaturesPrepared_ = std::thread(prepareSignatureChecks);
    } catch (const std::system_error&) {
      // Without a thread the set-up is left to the first check.
    }
  }
  // The package is made under a name nobody can foretell, new (never over
  // or through what is there), on its first bytes, and stays held by us
  // from then until it is deleted. A name taken already fails the transfer;
  // whatever is there stays.
  const DownloadSink sink{[this](const char* data, size_t size) {
                            if (!package_.created() && !package_.create()) return false;
                            return package_.write(data, size);
                          },
                          [this] { return package_.rewind(); }};
  return downloadFile(address, sink, progress, log_);
}

PackageSize SystemSteps::packageSize() {
  PackageSize size;
  size.bytes = fileSize(package_.path());
  size.lastError = GetLastError();  // after the size query, as reported
  return size;
}

Result SystemSteps::checkPackage(const std::string& productFolder) {
  awaitSignatureChecks();
  PackageCheck check;
  check.archiveFile = package_.handle();
  Result checked = check.run(package_.path(), productFolder, freeSpaceFor(productFolder));
  if (!checked.ok()) {
    if (log_) log_(formatted("package refused: %s", check.refusal.c_str()));
    return checked;
  }
  for (const int32_t program : {check.program, check.uninstaller}) {
    std::string why;
    if (program >= 0 && !isMakersProgram(check, program, why)) {
      if (log_) log_(formatted("package refused: entry %d: %s", static_cast<int>(program), why.c_str()));
      return Result::failure(ErrorCode::kPackageRefused, "TUnzipItem error code05");
    }
  }
  return Result::success();
}

Result SystemSteps::endRunningCopies(const std::string& programName) {
  terminateProcessesByName(programName);
  return Result::success();
}

Result SystemSteps::recoverInterruptedUpdates(const std::string& productFolder) {
  ::recoverInterruptedUpdates(productFolder, log_);
  return Result::success();
}

Result SystemSteps::setPreviousFilesAside(const std::string& productFolder) {
  return backup_.setPreviousFilesAside(productFolder);
}

Result SystemSteps::extractPackage(const std::string& productFolder) {
  // Read through the handle the package was made with.
  ZipExtractor extractor;
  extractor.archiveFile = package_.handle();
  extractor.beforeEntry = [](int32_t index, int32_t count) {
    return (index != 0 || passUpdatePoint(UpdatePoint::kFirstEntry)) &&
           (index != count / 2 || passUpdatePoint(UpdatePoint::kMiddleEntry)) &&
           (index != count - 1 || passUpdatePoint(UpdatePoint::kLastEntry));
  };
  return extractor.extractAll(package_.path(), productFolder);
}

bool SystemSteps::fileExists(const std::string& path) { return pathExists(path); }

Result SystemSteps::createLinks(const std::string& program, const std::string& name) {
  Result desktop = createDesktopShortcut(program, name, 0);
  Result startMenu = createStartMenuShortcut(program, name, 0);
  return desktop.ok() ? startMenu : desktop;
}

Result SystemSteps::registerProduct(const ProductRegistration& registration) {
  return writeProductRegistration(registration);
}

void SystemSteps::pause(int milliseconds) {
  Sleep(static_cast<DWORD>(std::max(0, std::min(milliseconds, pauseLimit_))));
}

int64_t SystemSteps::secondsNow() { return static_cast<int64_t>(std::time(nullptr)); }
