#include "install/system_steps.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/formatted.h"
#include "base/product.h"
#include "base/settings.h"
#include "base/wide_text.h"
#include "base/win_handles.h"
#include "extract/failure_texts.h"
#include "extract/package_check.h"
#include "extract/zip_extractor.h"
#include "install/kept_download.h"
#include "install/ranged_download.h"
#include "install/report_texts.h"
#include "release/release_manifest.h"
#include "release/update_plan.h"
#include "rollback/previous_files.h"
#include "service/download.h"
#include "service/http.h"
#include "service/telemetry.h"
#include "service/version_check.h"
#include "system/data_folder.h"
#include "system/folder_rights.h"
#include "system/processes.h"
#include "system/registration.h"
#include "system/shortcuts.h"
#include "system/signature.h"
#include "system/utilities.h"

namespace {

// How often a download asks again how much room is left.
constexpr uint64_t kSpaceCheckBytes = 16ull << 20;
// No program of ours comes near this; a larger one is not copied to be checked.
constexpr uint64_t kMaxCheckedProgramBytes = 256ull << 20;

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

// Whether the program open as `file` carries the maker's valid signature;
// `why` says what was found otherwise.
bool isMakersSignature(HANDLE file, const std::string& path, const Signer& maker, std::string& why) {
  const SignatureCheck signature = checkSignature(file, path, maker);
  if (signature.trusted) return true;
  why = formatted("not signed by the maker (WinVerifyTrust 0x%08lX%s%s%s%s)",
                  static_cast<unsigned long>(signature.status), signature.subject.empty() ? "" : ", signer ",
                  signature.subject.c_str(), signature.issuer.empty() ? "" : ", issued by ",
                  signature.issuer.c_str());
  return false;
}

// Whether entry `index` of the checked package is a program the maker
// signed; `why` says what was found otherwise. It is unpacked into a file of
// the run, held while its signature is checked, then deleted; the program
// installed is unpacked again from the same held package.
bool isMakersProgram(PackageCheck& check, int32_t index, const Signer& maker, std::string& why) {
  // A copy of a few bytes that inflate a thousandfold would fill the disk.
  ZipEntry entry;
  if (getZipEntry(check.archive, index, entry) != kZipOk) {
    why = "it cannot be described";
    return false;
  }
  if (entry.fullSize > kMaxCheckedProgramBytes) {
    why = formatted("larger than %llu bytes", static_cast<unsigned long long>(kMaxCheckedProgramBytes));
    return false;
  }
  HeldFile copy(temporaryFolder() + randomName(12) + ".exe");
  if (!copy.create()) {
    why = formatted("its copy cannot be made (Win32 error %lu)", GetLastError());
    return false;
  }
  uint64_t left = entry.fullSize;
  bool overran = false;
  const auto write = [&](const char* data, size_t size) {
    if (size > left) {
      overran = true;
      return false;
    }
    left -= size;
    return copy.write(data, size);
  };
  if (readZipEntry(check.archive, index, write) != kZipOk) {
    why = overran ? "its data runs past its declared size" : "its data cannot be read";
    return false;
  }
  return isMakersSignature(copy.handle(), copy.path(), maker, why);
}

// What the installed file of the archive's entry `name` hashes to now; an
// entry for a folder stands for the folder being there.
std::optional<Sha256Digest> installedDigest(const std::string& productFolder, const std::string& name) {
  std::string path = productFolder + "\\" + name;
  std::replace(path.begin(), path.end(), '/', '\\');
  const std::wstring wide = toWide(CP_UTF8, path);
  Sha256 hash;
  Sha256Digest digest{};
  if (!name.empty() && name.back() == '/') {
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return std::nullopt;
  } else {
    const ScopedHandle file(CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) return std::nullopt;
    std::vector<char> buffer(1 << 20);
    for (;;) {
      DWORD read = 0;
      if (!ReadFile(file.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr)) return std::nullopt;
      if (read == 0) break;
      hash.add(buffer.data(), read);
    }
  }
  if (!hash.finish(digest)) return std::nullopt;
  return digest;
}

constexpr char kKeptPackageName[] = "package.zip";
constexpr char kKeptIdentityName[] = "package.txt";
constexpr uint64_t kKeptIdentityLimit = 4096;  // what identifies a kept download is a few lines

std::string downloadsFolder(const LogLine& log) {
  std::string folder;
  if (dataFolder(DataFolder::kDownloads, folder, log).ok()) return folder;
  if (log) log("package download: no folder to keep it in; the temporary folder's, never kept");
  return std::string();
}


}  // namespace

SystemSteps::SystemSteps(LogLine log, TextTable language)
    : log_(std::move(log)),
      language_(std::move(language)),
      downloads_(downloadsFolder(log_)),
      package_(downloads_.empty() ? temporaryFolder() + randomName(12) + ".zip" : downloads_ + kKeptPackageName),
      backup_(log_) {
  // A failure shows in every transfer.
  prepareTransfers();
}

SystemSteps::~SystemSteps() { awaitSignatureChecks(); }

void SystemSteps::awaitSignatureChecks() {
  signaturesPrepared_.join();
}

const Signer& SystemSteps::maker() {
  awaitSignatureChecks();
  if (!maker_.roots) maker_ = makerSigner();
  return maker_;
}

Result SystemSteps::reportStart() { return reportInstallStart(kSystemText, log_, languageTag()); }

Result SystemSteps::reportEnd(int status, const std::string& text, int elapsedSeconds) {
  return reportInstallEnd(status, text, elapsedSeconds, kSystemText, log_, languageTag());
}

Result SystemSteps::checkVersion(std::string& address, std::string& version) {
  return ::checkVersion(address, version, log_, languageTag());
}

Result SystemSteps::usePackage(const std::string& path) {
  package_.discard();
  if (!package_.holdGiven(path)) {
    const DWORD error = GetLastError();
    if (log_) log_(formatted("package %s cannot be opened (Win32 error %lu)", path.c_str(), error));
    return Result::failure(ErrorCode::kTransferFailed, kDownloadErrorText, ErrorSource::kWin32, error);
  }
  if (log_) log_(formatted("package: %s, given on the command line", path.c_str()));
  return Result::success();
}

void SystemSteps::discardPackage() {
  package_.discard();
  if (!downloads_.empty()) DeleteFileW(toWide(CP_UTF8, downloads_ + kKeptIdentityName).c_str());
}

void SystemSteps::keepPackage() {
  if (downloads_.empty()) {
    package_.discard();
  } else {
    package_.letGo();
  }
}

Result SystemSteps::download(const std::string& address, const std::string& version,
                             const std::string& productFolder, const PercentReport& progress) {
  // Without a thread the set-up is left to the first check.
  if (!signaturesPrepared_.joinable() && !maker_.roots) {
    static_cast<void>(signaturesPrepared_.start([this] {
      prepareSignatureChecks();
      maker_ = makerSigner();
    }));
  }
  // The package is made new (never over or through what is there) on its
  // first bytes, in the folder only administrators change or else under a
  // name nobody can foretell, and stays held by us from then until it is
  // deleted or kept. A name taken already fails the transfer; whatever is
  // there stays.
  packageBytes_ = nextSpaceCheck_ = 0;
  keptEntries_.clear();
  DownloadOptions options = downloadOptions_;
  if (!downloads_.empty() && !package_.created()) {
    // What an earlier run kept: gone on from when it is this release's.
    const std::string identity = downloads_ + kKeptIdentityName;
    int64_t held = 0;
    const bool kept = package_.holdKept(held);
    const std::optional<std::string> identityText = readWholeFile(identity, kKeptIdentityLimit);
    const std::optional<KeptDownload> known = identityText ? readKeptDownload(*identityText) : std::nullopt;
    KeptVerdict verdict = judgeKeptDownload(known, kept ? held : 0, address, version, secondsNow());
    if (verdict != KeptVerdict::kNone && log_) {
      log_(formatted("package download: %lld bytes kept, %s", static_cast<long long>(held), keptVerdictText(verdict)));
    }
    const bool keptRanges = verdict == KeptVerdict::kGoOn && !known->ranges.empty();
    if (verdict == KeptVerdict::kGoOn && !keptRanges && held == known->size) {
      // All of it arrived before the run ended: nothing to ask for.
      if (log_) log_(formatted("package download: all %lld bytes kept", static_cast<long long>(held)));
      return Result::success();
    }
    const auto dropKept = [&] {
      if (package_.created()) {
        package_.discard();
      } else {
        package_.removeLeft();
      }
      DeleteFileW(toWide(CP_UTF8, identity).c_str());
    };
    // An update by ranges, unless the whole package is half-way already.
    if (verdict != KeptVerdict::kGoOn || keptRanges) {
      if (!keptRanges) dropKept();
      std::string whole;
      Result ranged = downloadByRanges(address, version, productFolder, progress, keptRanges ? &*known : nullptr, whole);
      if (ranged.ok() || whole.empty()) return ranged;
      if (log_) log_("package download: the whole package, " + whole);
      dropKept();
      packageBytes_ = nextSpaceCheck_ = 0;
      verdict = KeptVerdict::kNone;
    }
    if (verdict == KeptVerdict::kGoOn) {
      options.kept = {held, known->size, known->etag, known->lastModified};
      packageBytes_ = static_cast<uint64_t>(held);
    }
    // What identifies the bytes, beside them, as soon as an answer names it.
    options.identified = [this, address, version](const std::string& etag, const std::string& lastModified,
                                                  int64_t size) {
      KeptDownload named;
      named.address = address;
      named.version = version;
      named.etag = etag;
      named.lastModified = lastModified;
      named.size = size;
      keepIdentity(std::move(named));
    };
  }
  const DownloadSink sink{[this](const char* data, size_t size) {
                            if (!packageMayGrow(size)) return false;
                            if (!package_.created() && !package_.create()) return false;
                            packageBytes_ += size;
                            return package_.write(data, size);
                          },
                          [this] {
                            packageBytes_ = nextSpaceCheck_ = 0;
                            return package_.rewind();
                          }};
  return downloadFile(address, sink, progress, log_, options);
}

void SystemSteps::keepIdentity(KeptDownload kept) {
  kept.savedAt = secondsNow();
  const std::string text = keptDownloadText(kept);
  if (!writeWholeFile(downloads_ + kKeptIdentityName, text.data(), text.size()) && log_) {
    log_("package download: what identifies it cannot be kept");
  }
}

Result SystemSteps::downloadByRanges(const std::string& address, const std::string& version,
                                     const std::string& productFolder, const PercentReport& progress,
                                     const KeptDownload* kept, std::string& whole) {
  const Result noRanges = Result::failure(ErrorCode::kTransferFailed, kDownloadErrorText);
  const std::optional<std::string> installed =
      productFolder.empty() ? std::nullopt
                            : readWholeFile(productFolder + "\\" + kReleaseManifestName, kMaxReleaseManifestBytes);
  if (!installed) {
    whole = wholeDownloadText(WholeDownload::kNothingInstalled);
    return noRanges;
  }
  // Until the plan is known nothing of a known size moves.
  const PercentReport waiting = [&progress](int32_t) { return !progress || progress(-1); };
  PackageEnd end;
  if (Result got = fetchPackageEnd(address, end, whole, waiting, log_, downloadOptions_); !got.ok()) return got;
  if (end.packageSize > maxPackageBytes_) {
    if (log_) log_(formatted("package refused: larger than %llu bytes", static_cast<unsigned long long>(maxPackageBytes_)));
    return noRanges;
  }
  const UpdatePlan plan =
      planFromEnd(end, installed, readReleaseKeys(settings::releaseKeys),
                  [&productFolder](const std::string& name) { return installedDigest(productFolder, name); });
  if (plan.whole != WholeDownload::kNo) {
    whole = wholeDownloadText(plan.whole);
    return noRanges;
  }
  // What an earlier run fetched of the same package by the same ranges.
  KeptDownload identity;
  identity.address = address;
  identity.version = version;
  identity.etag = end.etag;
  identity.lastModified = end.lastModified;
  identity.size = static_cast<int64_t>(end.packageSize);
  identity.ranges = plan.ranges;
  if (kept && kept->etag == end.etag && kept->lastModified == end.lastModified && kept->size == identity.size &&
      kept->ranges == plan.ranges) {
    identity.rangesHeld = kept->rangesHeld;
  } else {
    package_.discard();
  }
  // The end is written too, and the volume's room is judged before it is.
  if (!packageMayGrow(end.bytes.size())) return noRanges;
  if ((!package_.created() && !(package_.create() && package_.makeSized(end.packageSize))) ||
      !package_.writeAt(end.offset, end.bytes.data(), end.bytes.size())) {
    const DWORD error = GetLastError();
    if (log_) log_(formatted("package download: the package file cannot be made (Win32 error %lu)", error));
    return Result::failure(ErrorCode::kTransferFailed, kDownloadErrorText, ErrorSource::kWin32, error);
  }
  keepIdentity(identity);
  if (log_) {
    for (const std::string& name : plan.kept) log_("package by ranges: kept " + name);
    for (const std::string& name : plan.fetched) log_("package by ranges: fetched " + name);
    log_(formatted("package by ranges: %u entries kept, %u fetched, %llu bytes of %llu in %u ranges",
                   static_cast<unsigned>(plan.kept.size()), static_cast<unsigned>(plan.fetched.size()),
                   static_cast<unsigned long long>(plan.fetchedBytes),
                   static_cast<unsigned long long>(end.packageSize), static_cast<unsigned>(plan.ranges.size())));
  }
  uint64_t done = static_cast<uint64_t>(identity.rangesHeld);
  packageBytes_ = done;
  const PackageWriter write = [this](uint64_t offset, const char* data, size_t size) {
    if (!packageMayGrow(size)) return false;
    packageBytes_ += size;
    return package_.writeAt(offset, data, size);
  };
  Result got = fetchRanges(address, end, plan.ranges, done, write, whole, progress, log_, downloadOptions_);
  // For the next run, when this one ends before the package is used.
  identity.rangesHeld = static_cast<int64_t>(done);
  keepIdentity(identity);
  if (got.ok()) keptEntries_ = plan.kept;
  return got;
}

bool SystemSteps::packageMayGrow(size_t size) {
  if (size > maxPackageBytes_ || packageBytes_ > maxPackageBytes_ - size) {
    if (log_) log_(formatted("package refused: larger than %llu bytes", static_cast<unsigned long long>(maxPackageBytes_)));
    return false;
  }
  if (packageBytes_ + size < nextSpaceCheck_) return true;
  nextSpaceCheck_ = packageBytes_ + kSpaceCheckBytes;
  // Room for what comes until the next look, and what must stay free.
  const uint64_t free = freeSpaceFor(downloads_.empty() ? temporaryFolder() : downloads_);
  if (free >= keptFreeBytes_ && free - keptFreeBytes_ >= kSpaceCheckBytes + size) return true;
  if (log_) {
    log_(formatted("package refused: the package folder's volume would keep less than %llu bytes free (%llu are)",
                   static_cast<unsigned long long>(keptFreeBytes_), static_cast<unsigned long long>(free)));
  }
  return false;
}

// The package lies in the temporary folder.
std::vector<UserFolder> SystemSteps::userFolders() const { return ::userFolders(); }

PackageSize SystemSteps::packageSize() {
  PackageSize size;
  size.bytes = fileSize(package_.path());
  size.lastError = GetLastError();  // after the size query, as reported
  return size;
}

Result SystemSteps::checkPackage(const std::string& productFolder, const std::string& announcedVersion,
                                 std::string& version) {
  awaitSignatureChecks();
  PackageCheck check;
  check.archiveFile = package_.handle();
  check.keptNames = keptEntries_;
  Result checked = check.run(package_.path(), productFolder, freeSpaceFor(productFolder));
  if (!checked.ok()) {
    if (log_) log_(formatted("package refused: %s", check.refusal.c_str()));
    return checked;
  }
  const std::optional<ReleaseManifest> release = checkRelease(check, announcedVersion);
  if (!release) return Result::failure(ErrorCode::kPackageRefused, kEntryErrorText);
  packageHasUninstaller_ = check.uninstaller >= 0;
  packageFiles_ = check.fileNames;
  keptFiles_ = check.keptFiles;
  keptIndexes_ = check.keptIndexes;
  // Every program and library, whatever its name says, and the two the
  // product is started and removed by, whatever their content says.
  std::vector<int32_t> programs = check.programs;
  // Those installed as they are were the maker's when installed, and their
  // bytes are what the signed manifest says; they are checked as installed.
  for (const int32_t named : {check.program, check.uninstaller}) {
    if (named >= 0 && std::find(programs.begin(), programs.end(), named) == programs.end() &&
        std::find(keptIndexes_.begin(), keptIndexes_.end(), named) == keptIndexes_.end()) {
      programs.push_back(named);
    }
  }
  for (const int32_t program : programs) {
    std::string why;
    if (!isMakersProgram(check, program, maker(), why)) {
      if (log_) log_(formatted("package refused: entry %d: %s", static_cast<int>(program), why.c_str()));
      return Result::failure(ErrorCode::kPackageRefused, kEntryErrorText);
    }
  }
  version = release->version;
  if (log_) log_(formatted("package: version %s of %s, signed with key %s", release->version.c_str(),
                           release->date.c_str(), release->keyId.c_str()));
  return Result::success();
}

// The maker's signed release, and what it says holds for this package and
// this machine; each entry's digest kept for the extraction. Nothing, with
// the rule it broke in the log, otherwise.
std::optional<ReleaseManifest> SystemSteps::checkRelease(const PackageCheck& check,
                                                         const std::string& announcedVersion) {
  const auto refuse = [this](const std::string& why) {
    if (log_) log_("package refused: " + why);
    return std::nullopt;
  };
  if (!check.hasManifest) return refuse("no release manifest");
  std::string why;
  std::optional<ReleaseManifest> release = readReleaseManifest(check.manifestText, why);
  if (!release) return refuse("the release manifest does not read: " + why);
  ReleaseExpectations expected;
  expected.keys = readReleaseKeys(settings::releaseKeys);
  expected.product = productName;
  expected.announcedVersion = announcedVersion;
  expected.builtInVersion = builtInProductVersion;
  std::string installedFolder;
  if (readProductRegistration(installedFolder, expected.installedVersion) != 0) expected.installedVersion.clear();
  std::vector<const ReleaseEntry*> listed;
  if (!releaseMayBeInstalled(*release, check.entries, expected, why, &listed)) return refuse(why);
  packageDigests_.assign(static_cast<size_t>(check.entryIndexes.empty() ? 0 : check.entryIndexes.back() + 1),
                         std::nullopt);
  for (size_t i = 0; i < listed.size(); ++i) {
    packageDigests_[static_cast<size_t>(check.entryIndexes[i])] = listed[i]->digest;
  }
  // The text points into the check's copy, which goes with it.
  release->signedPart = {};
  return release;
}

Result SystemSteps::endRunningCopies(const std::string& programName) {
  terminateProcessesByName(programName);
  return Result::success();
}

Result SystemSteps::recoverInterruptedUpdates(const std::string& productFolder) {
  return ::recoverInterruptedUpdates(productFolder, log_);
}

Result SystemSteps::setPreviousFilesAside(const std::string& productFolder) {
  // The folder check gave the folder and everything in it our rights
  // (install/folder_check.h): only administrators can have changed it since.
  // What the previous installation's list names, and nothing of the
  // user's; an installation older than lists, everything.
  const std::optional<std::vector<ManifestEntry>> listed = readInstalledList(productFolder);
  if (!listed && log_) log_("clean-up: the previous installation left no list of its files; every file goes");
  CleanupScope scope = listed ? CleanupScope::of(*listed, packageFiles_) : CleanupScope::everything();
  scope.spare(keptFiles_);
  return backup_.setPreviousFilesAside(productFolder, scope);
}

Result SystemSteps::extractPackage(const std::string& productFolder) {
  // Read through the handle the package was made with.
  ZipExtractor extractor;
  extractor.archiveFile = package_.handle();
  // Named in the journal, so that a restore removes exactly these.
  extractor.made = [this](const std::string& relative, bool folder) { backup_.recordMade(relative, folder); };
  // Every byte the maker's: each entry against the digest its manifest gave.
  extractor.digests = packageDigests_;
  extractor.kept = keptIndexes_;
  if (updatePoints_) {
    extractor.beforeEntry = [this](int32_t index, int32_t count) {
      return (index != 0 || goesOnAt(UpdatePoint::kFirstEntry)) &&
             (index != count / 2 || goesOnAt(UpdatePoint::kMiddleEntry)) &&
             (index != count - 1 || goesOnAt(UpdatePoint::kLastEntry));
    };
  }
  Result extracted = extractor.extractAll(package_.path(), productFolder);
  return extracted.ok() ? checkInstalledPrograms(productFolder) : extracted;
}

// Checked again as they lie in the product folder, each held so that
// nobody can change it while it is read: what the package check saw is not
// necessarily what was written.
Result SystemSteps::checkInstalledPrograms(const std::string& productFolder) {
  std::vector<const char*> names{kProgramName};
  if (packageHasUninstaller_) names.push_back(kUninstallerName);
  for (const char* name : names) {
    const std::string path = productFolder + "\\" + name;
    const ScopedHandle held(CreateFileW(toWide(CP_UTF8, path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION information{};
    std::string why;
    if (!held || !GetFileInformationByHandle(held.get(), &information)) {
      why = formatted("cannot be held (Win32 error %lu)", GetLastError());
    } else if ((information.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
      why = "not a file";
    } else if (isMakersSignature(held.get(), path, maker(), why)) {
      continue;
    }
    if (log_) log_(formatted("installed %s refused: %s", name, why.c_str()));
    return Result::failure(ErrorCode::kExtractionFailed, kEntryErrorText);
  }
  return Result::success();
}

bool SystemSteps::fileExists(const std::string& path) { return pathExists(path); }

Result SystemSteps::createLinks(const std::string& program, const std::string& name) {
  const std::string description(language_.text(texts::kShortcut));
  Result desktop = createDesktopShortcut(program, name, 0, description);
  Result startMenu = createStartMenuShortcut(program, name, 0, description);
  return desktop.ok() ? startMenu : desktop;
}

Result SystemSteps::registerProduct(const ProductRegistration& registration) {
  ProductRegistration written = registration;
  const std::string productFolder = productFolderOf(registration.chosenFolder);
  written.installDate = localDate();
  // Rounded up, as Apps & features shows whole KB.
  written.estimatedSizeKb = static_cast<uint32_t>(std::min<uint64_t>((bytesUnder(productFolder) + 1023) / 1024, MAXDWORD));
  std::string why;
  written.uninstaller = keepUninstaller(productFolderOf(registration.chosenFolder), why);
  if (written.uninstaller.empty()) {
    if (log_) log_(formatted("the uninstaller could not be kept: %s", why.c_str()));
    // One kept by an earlier installation removes this one as well: it
    // reads the product folder's list.
    std::string kept;
    if (dataFolder(DataFolder::kUninstall, kept).ok() && pathExists(kept + kUninstallerName)) {
      written.uninstaller = kept + kUninstallerName;
    }
  }
  return writeProductRegistration(written);
}

std::string SystemSteps::keepUninstaller(const std::string& productFolder, std::string& why) {
  if (!packageHasUninstaller_) {
    why = "the package brought none";
    return {};
  }
  std::string folder;
  if (Result made = dataFolder(DataFolder::kUninstall, folder, log_); !made.ok()) {
    why = made.text;
    return {};
  }
  const std::wstring source = toWide(CP_UTF8, productFolder + "\\" + kUninstallerName);
  const std::string target = folder + kUninstallerName;
  // Written new beside it, checked as it lies there, then moved over the
  // old one: the name never holds half a program.
  const std::string fresh = folder + kUninstallerName + ".new-" + randomName(12);
  const std::wstring freshWide = toWide(CP_UTF8, fresh);
  {
    const ScopedHandle from(CreateFileW(source.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    const ScopedHandle to(CreateFileW(freshWide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                      nullptr));
    if (!from || !to) {
      why = formatted("it cannot be copied (Win32 error %lu)", GetLastError());
      if (to) DeleteFileW(freshWide.c_str());
      return {};
    }
    std::vector<char> buffer(1 << 20);
    for (;;) {
      DWORD read = 0;
      DWORD written = 0;
      if (!ReadFile(from.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr) ||
          (read > 0 && (!WriteFile(to.get(), buffer.data(), read, &written, nullptr) || written != read))) {
        why = formatted("it cannot be copied (Win32 error %lu)", GetLastError());
        break;
      }
      if (read == 0) break;
    }
  }
  if (why.empty()) {
    const ScopedHandle held(CreateFileW(freshWide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!held) {
      why = formatted("its copy cannot be held (Win32 error %lu)", GetLastError());
    } else if (isMakersSignature(held.get(), fresh, maker(), why)) {
      why.clear();
    }
  }
  if (why.empty() && !MoveFileExW(freshWide.c_str(), toWide(CP_UTF8, target).c_str(), MOVEFILE_REPLACE_EXISTING)) {
    why = formatted("it cannot take the place of the kept one (Win32 error %lu)", GetLastError());
  }
  if (!why.empty()) {
    DeleteFileW(freshWide.c_str());
    return {};
  }
  return target;
}

void SystemSteps::pause(int milliseconds) {
  Sleep(static_cast<DWORD>(std::max(0, std::min(milliseconds, pauseLimit_))));
}

int64_t SystemSteps::secondsNow() { return static_cast<int64_t>(std::time(nullptr)); }
