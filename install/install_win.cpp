// Install::run: the wizard's run over the real steps.
#include "install/install.h"

#include "base/formatted.h"
#include "install/system_steps.h"

namespace {

// The job's reports, handed to the callbacks the window set, and its
// steps to the log.
class Callbacks final : public InstallObserver {
 public:
  explicit Callbacks(Install& job) : job_(job) {}
  void stage(int32_t stage) override {
    if (job_.log) job_.log(formatted("stage %d", static_cast<int>(stage)));
    job_.onStage(stage);
  }
  void position(int32_t position) override {
    if (job_.onProgress) job_.onProgress(position, std::string());
  }
  void stepEnded(InstallStep step, const Result& result) override {
    if (!job_.log) return;
    const char* text = result.ok() ? "" : result.text.c_str();
    const char* separator = *text != '\0' ? ": " : "";
    if (result.source == ErrorSource::kNone) {
      job_.log(formatted("step %s: %s%s%s", installStepName(step), errorCodeName(result.code), separator, text));
    } else {
      job_.log(formatted("step %s: %s (%s%lld)%s%s", installStepName(step), errorCodeName(result.code),
                         errorSourceName(result.source), static_cast<long long>(result.cause), separator, text));
    }
  }

 private:
  Install& job_;
};

}  // namespace

bool Install::run(const std::string& productFolder) {
  // A request made before the run began still counts; one run's request is
  // not left to the next.
  struct ClearCancel {
    std::atomic<bool>& flag;
    ~ClearCancel() { flag.store(false); }
  } clearCancel{cancelRequested_};
  const InstallRequest request = wizardRequest(productFolder);
  chosenFolder = request.chosenFolder;
  if (log) {
    log(formatted("chosen folder: %s", request.chosenFolder.c_str()));
    log(formatted("product folder: %s", request.productFolder.c_str()));
  }
  SystemSteps steps(log);
  packagePath = steps.packagePath();
  if (log) log(formatted("package file: %s", packagePath.c_str()));
  Callbacks callbacks(*this);
  lastOutcome_ = runInstall(request, steps, callbacks, cancelRequested_);
  productVersion = lastOutcome_.version;
  if (log) {
    // Both as the release service named them.
    log(formatted("version %s from %s", networkText(lastOutcome_.version).c_str(),
                  networkText(lastOutcome_.address).c_str()));
    log(formatted("end report: %s", endReportOf(lastOutcome_, steps.userFolders()).text.c_str()));
  }
  return lastOutcome_.installed();
}
