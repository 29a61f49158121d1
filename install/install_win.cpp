// Install::run: the wizard's run over the real steps.
#include "install/install.h"

#include "base/formatted.h"
#include "install/system_steps.h"

namespace {

// The job's reports, handed to the callbacks the window set, and its
// steps to the log.
class Callbacks final : public InstallObserver {
 public:
  Callbacks(Install& job, const LogLine& log) : job_(job), log_(log) {}
  void stage(int32_t stage) override {
    if (log_) log_(formatted("stage %d", static_cast<int>(stage)));
    job_.onStage(stage);
  }
  void position(int32_t position) override {
    if (job_.onProgress) job_.onProgress(position, std::string());
  }
  void stepEnded(InstallStep step, const Result& result) override {
    if (!log_) return;
    const char* text = result.ok() ? "" : result.text.c_str();
    const char* separator = *text != '\0' ? ": " : "";
    if (result.source == ErrorSource::kNone) {
      log_(formatted("step %s: %s%s%s", installStepName(step), errorCodeName(result.code), separator, text));
    } else {
      log_(formatted("step %s: %s (%s%lld)%s%s", installStepName(step), errorCodeName(result.code),
                         errorSourceName(result.source), static_cast<long long>(result.cause), separator, text));
    }
  }

 private:
  Install& job_;
  const LogLine& log_;
};

}  // namespace

InstallOutcome Install::run(const std::string& productFolder, const std::atomic<bool>& cancel, const LogLine& log) {
  InstallRequest request = wizardRequest(chosenFolder);
  request.productFolder = productFolder;
  request.packageFile = givenPackage_;
  if (log) {
    log(formatted("chosen folder: %s", request.chosenFolder.c_str()));
    log(formatted("product folder: %s", request.productFolder.c_str()));
  }
  SystemSteps steps(log, language_);
  packagePath_ = givenPackage_.empty() ? steps.packagePath() : givenPackage_;
  if (log) log(formatted("package file: %s", packagePath_.c_str()));
  Callbacks callbacks(*this, log);
  InstallOutcome outcome = runInstall(request, steps, callbacks, cancel);
  productVersion = outcome.version;
  if (log) {
    // Both as the release service named them.
    log(formatted("version %s from %s", networkText(outcome.version).c_str(), networkText(outcome.address).c_str()));
    log(formatted("end report: %s", endReportOf(outcome, steps.userFolders()).text.c_str()));
  }
  return outcome;
}
