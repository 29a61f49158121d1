#include "install/job.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "base/formatted.h"
#include "base/product.h"
#include "extract/failure_texts.h"
#include "install/report_texts.h"

namespace {

// What a run whose unpacking left no program says when the extraction
// itself reported nothing wrong.
constexpr const char* kUnpackedNothing = kNoProgramText;
// A test's stop between the extraction and the registration.
constexpr const char* kStoppedAfterwards = kEntryErrorText;

// One run: the request, the steps, and what has been found so far.
class Run {
 public:
  Run(const InstallRequest& request, InstallSteps& steps, InstallObserver& observer,
      const std::atomic<bool>& cancel)
      : request_(request), steps_(steps), observer_(observer), cancel_(cancel) {
    outcome_.version = request.product.version;
  }

  InstallOutcome go();

 private:
  bool cancelled() const { return cancel_.load(); }
  Result ended(InstallStep step, Result result) {
    observer_.stepEnded(step, result);
    return result;
  }
  void settleAddress();
  bool download();
  void downloadFailed(Result error);
  void extractionFailed(InstallStep step, Result error);
  void takenBack(InstallStep step, Result error);
  void installed();
  void reportEnd();

  const InstallRequest& request_;
  InstallSteps& steps_;
  InstallObserver& observer_;
  const std::atomic<bool>& cancel_;
  InstallOutcome outcome_;
  // The version an accepted answer announced for the address the package
  // comes from; empty when none did.
  std::string announced_;
  int64_t start_ = 0;
};

InstallOutcome Run::go() {
  // An update an earlier run left half-way is put right first.
  Result recovered = ended(InstallStep::kRecovery, steps_.recoverInterruptedUpdates(request_.productFolder));
  if (request_.may.sendReports) ended(InstallStep::kStartReport, steps_.reportStart());
  start_ = steps_.secondsNow();
  observer_.stage(InstallStage::Started);

  if (!request_.packageFile.empty()) {
    // A package the user gave: no answer, no download, every check as for one.
    observer_.stage(InstallStage::Downloading);
    outcome_.address = request_.packageFile;
    const Result held = ended(InstallStep::kDownload, steps_.usePackage(request_.packageFile));
    if (!held.ok()) {
      downloadFailed(held);
      return outcome_;
    }
    observer_.position(kDownloadLastPosition);
  } else {
    // STEP 1: the package address.
    settleAddress();
    observer_.stage(InstallStage::Downloading);

    // STEP 2: the package, from the address or else from the fallback address.
    if (!download()) return outcome_;
  }

  // STEP 3: a package that cannot be installed (an error page saved as the
  // package, a broken archive, a program the maker did not sign) fails
  // while the installed product still works.
  std::string packageVersion;
  const Result checked =
      ended(InstallStep::kPackageCheck, steps_.checkPackage(request_.productFolder, announced_, packageVersion));
  if (!checked.ok()) {
    observer_.stage(InstallStage::Extracting);
    extractionFailed(InstallStep::kPackageCheck, checked);
    return outcome_;
  }
  // What is installed from here on, whatever an answer said.
  if (!packageVersion.empty()) outcome_.version = packageVersion;

  // STEP 4: room for the new files.
  if (request_.may.endRunningCopies) {
    ended(InstallStep::kEndRunningCopies, steps_.endRunningCopies(request_.product.name + ".exe"));
  }
  // A backup an earlier update left must be put right before another is
  // made over it: once more now that no running copy holds its files, and
  // if it still cannot be, the run ends here with everything as it is.
  if (!recovered.ok()) {
    recovered = ended(InstallStep::kRecovery, steps_.recoverInterruptedUpdates(request_.productFolder));
    if (!recovered.ok()) {
      observer_.stage(InstallStage::Extracting);
      extractionFailed(InstallStep::kRecovery, recovered);
      return outcome_;
    }
  }
  // What the clean-up takes is set aside, so that a failure from here on
  // leaves the installed product as it was.
  const Result cleared = ended(InstallStep::kCleanUp, steps_.setPreviousFilesAside(request_.productFolder));
  observer_.stage(InstallStage::Extracting);
  if (!cleared.ok()) {
    takenBack(InstallStep::kCleanUp, cleared);
    return outcome_;
  }

  // STEP 5: unpack. An old program that survived a failed extraction is no
  // installation.
  const Result extracted = ended(InstallStep::kExtraction, steps_.extractPackage(request_.productFolder));
  if (!extracted.ok()) {
    takenBack(InstallStep::kExtraction, extracted);
  } else if (!steps_.fileExists(productProgramOf(request_.productFolder))) {
    takenBack(InstallStep::kExtraction, Result::failure(ErrorCode::kProgramMissing, kUnpackedNothing));
  } else {
    steps_.newFilesInPlace();
    if (!steps_.goesOnAt(UpdatePoint::kExtracted)) {
      takenBack(InstallStep::kExtraction, Result::failure(ErrorCode::kExtractionFailed, kStoppedAfterwards));
    } else {
      installed();
    }
  }
  return outcome_;
}

// The update failed: the installed product comes back as it was.
void Run::takenBack(InstallStep step, Result error) {
  ended(InstallStep::kRestore, steps_.restorePreviousFiles());
  extractionFailed(step, std::move(error));
}

// Five refusals (each followed by a pause) fall back to the fixed address;
// an accepted answer ends the tries even when the address it gave is empty.
void Run::settleAddress() {
  for (int attempt = 1; attempt <= kVersionTries && !cancelled(); ++attempt) {
    if (ended(InstallStep::kVersionCheck, steps_.checkVersion(outcome_.address, outcome_.version)).ok()) {
      announced_ = outcome_.version;
      return;
    }
    steps_.pause(kVersionRetryPauseMs);
    if (attempt == kVersionTries) outcome_.address = request_.fallbackAddress;
  }
}

// One more try from the fallback address after a failed transfer; only
// whether a package file was made counts afterwards. False when the run has
// ended.
bool Run::download() {
  // A download that starts over, or the fallback's, leaves the bar where
  // it was until it gets further.
  int32_t furthest = 0;
  const PercentReport progress = [this, &furthest](int32_t percent) {
    if (cancelled()) return false;
    if (percent >= 0) {
      furthest = std::max(furthest, downloadPosition(percent));
      observer_.position(furthest);
    }
    return true;
  };
  const auto attempt = [&] {
    Result result = steps_.download(outcome_.address, announced_, request_.productFolder, progress);
    // The pause belongs to a finished download, not to one the user gave up.
    if (!cancelled()) steps_.pause(kDownloadEndPauseMs);
    return ended(InstallStep::kDownload, std::move(result));
  };
  // Until a transfer says otherwise.
  Result failure = Result::failure(ErrorCode::kNoData, kDownloadErrorText);
  if (!cancelled()) {
    Result first = attempt();
    if (!first.ok()) {
      failure = std::move(first);
      if (!cancelled()) {
        steps_.discardPackage();
        outcome_.address = request_.fallbackAddress;
        announced_.clear();  // said of the other address
        Result second = attempt();
        if (!second.ok()) {
          failure = std::move(second);
          if (!cancelled()) steps_.discardPackage();
        }
      }
    }
  }
  if (cancelled()) {
    // Whatever arrived is not the whole package; the next run of the same
    // release goes on from it.
    steps_.keepPackage();
    failure.code = ErrorCode::kCancelled;
    downloadFailed(std::move(failure));
    return false;
  }
  if (!steps_.packageMade()) {
    downloadFailed(std::move(failure));
    return false;
  }
  return true;
}

void Run::downloadFailed(Result error) {
  outcome_.failedStep = InstallStep::kDownload;
  outcome_.error = std::move(error);
  outcome_.stage = InstallStage::DownloadFailed;
  observer_.stage(outcome_.stage);
  reportEnd();
}

void Run::extractionFailed(InstallStep step, Result error) {
  outcome_.package = steps_.packageSize();
  outcome_.failedStep = step;
  outcome_.error = std::move(error);
  outcome_.stage = InstallStage::ExtractFailed;
  observer_.stage(outcome_.stage);
  reportEnd();
  steps_.discardPackage();
}

void Run::installed() {
  steps_.discardPackage();
  observer_.stage(InstallStage::CreatingShortcuts);
  const std::string program = productProgramOf(request_.productFolder);
  if (request_.may.createLinks) ended(InstallStep::kLinks, steps_.createLinks(program, request_.product.name));
  if (!steps_.goesOnAt(UpdatePoint::kBeforeRegistration)) {
    takenBack(InstallStep::kRegistration, Result::failure(ErrorCode::kExtractionFailed, kStoppedAfterwards));
    return;
  }
  observer_.stage(InstallStage::Registering);
  // The uninstaller to name is the steps' to keep.
  const ProductRegistration registration{request_.chosenFolder,       request_.product.name,
                                         outcome_.version,            request_.product.publisher,
                                         request_.product.helpLink, {}, {}, 0};
  if (ended(InstallStep::kRegistration, steps_.registerProduct(registration)).ok()) {
    steps_.pause(kUninstallEntryPauseMs);
  }
  steps_.discardPreviousFiles();
  outcome_.stage = InstallStage::Done;
  observer_.stage(outcome_.stage);
  reportEnd();
}

void Run::reportEnd() {
  if (!request_.may.sendReports) return;
  // From the moment after the start report to the moment the outcome is
  // known, pauses and both downloads included.
  const int elapsed = static_cast<int>(steps_.secondsNow() - start_);
  const EndReport report = endReportOf(outcome_, steps_.userFolders());
  ended(InstallStep::kEndReport, steps_.reportEnd(report.status, report.text, elapsed));
}

}  // namespace

const char* installStepName(InstallStep step) {
  switch (step) {
    case InstallStep::kNone: return "none";
    case InstallStep::kRecovery: return "recovery";
    case InstallStep::kStartReport: return "start report";
    case InstallStep::kVersionCheck: return "version check";
    case InstallStep::kDownload: return "download";
    case InstallStep::kPackageCheck: return "package check";
    case InstallStep::kEndRunningCopies: return "end running copies";
    case InstallStep::kCleanUp: return "clean-up";
    case InstallStep::kExtraction: return "extraction";
    case InstallStep::kRestore: return "restore";
    case InstallStep::kLinks: return "links";
    case InstallStep::kRegistration: return "registration";
    case InstallStep::kEndReport: return "end report";
  }
  return "?";
}

InstallOutcome runInstall(const InstallRequest& request, InstallSteps& steps, InstallObserver& observer,
                          const std::atomic<bool>& cancel) {
  return Run(request, steps, observer, cancel).go();
}

EndReport endReportOf(const InstallOutcome& outcome, const std::vector<UserFolder>& userFolders) {
  if (outcome.installed()) return {0, kSuccessText};
  std::string text = outcome.error.text;
  if (outcome.stage == InstallStage::DownloadFailed) {
    text += outcome.error.code == ErrorCode::kCancelled ? kCancelledByUserText : kNoPackageFileText;
  } else {
    char detail[64] = {};
    formatInto(detail, sizeof detail, kPackageDetailFormat, static_cast<int>(outcome.package.lastError),
               static_cast<unsigned>(outcome.package.bytes));
    text += detail;
  }
  // The package lies in the user's temporary folder, under the user's name.
  return {1, withUserFoldersHidden(text, userFolders)};
}

int32_t stagePosition(int32_t stage) {
  switch (stage) {
    case InstallStage::Started: return 2;
    case InstallStage::Downloading: return kDownloadFirstPosition;
    case InstallStage::Extracting: return kDownloadLastPosition;
    case InstallStage::CreatingShortcuts: return 95;
    case InstallStage::Registering: return 98;
    default: return -1;
  }
}

int32_t downloadPosition(int32_t percent) {
  constexpr double kStep = (kDownloadLastPosition - kDownloadFirstPosition) / 100.0;  // 0.8
  return static_cast<int32_t>(percent * kStep + kDownloadFirstPosition);
}
