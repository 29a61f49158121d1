// Install::run: the wizard's run over the real steps.
#include "install/install.h"

#include "install/system_steps.h"

namespace {

const char* sourceName(ErrorSource source) {
  switch (source) {
    case ErrorSource::kNone: return "";
    case ErrorSource::kWin32: return "Win32 error ";
    case ErrorSource::kCurl: return "libcurl error ";
    case ErrorSource::kHresult: return "HRESULT ";
    case ErrorSource::kZip: return "libzip error ";
  }
  return "";
}

// The job's reports, handed to the callbacks the window set, and its
// steps to the log.
class Callbacks final : public InstallObserver {
 public:
  explicit Callbacks(Install& job) : job_(job) {}
  void stage(int32_t stage) override {
    if (job_.log) job_.log("stage " + std::to_string(stage));
    job_.onStage(stage);
  }
  void position(int32_t position) override {
    if (job_.onProgress) job_.onProgress(position, std::string());
  }
  void stepEnded(InstallStep step, const Result& result) override {
    if (!job_.log) return;
    std::string line = std::string("step ") + installStepName(step) + ": " + errorCodeName(result.code);
    if (result.source != ErrorSource::kNone) line += std::string(" (") + sourceName(result.source) +
                                                     std::to_string(result.cause) + ")";
    if (!result.ok() && !result.text.empty()) line += ": " + result.text;
    job_.log(line);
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
    log("chosen folder: " + request.chosenFolder);
    log("product folder: " + request.productFolder);
  }
  SystemSteps steps(log);
  packagePath = steps.packagePath();
  if (log) log("package file: " + packagePath);
  Callbacks callbacks(*this);
  lastOutcome_ = runInstall(request, steps, callbacks, cancelRequested_);
  productVersion = lastOutcome_.version;
  if (log) {
    log("version " + lastOutcome_.version + " from " + lastOutcome_.address);
    log("end report: " + endReportOf(lastOutcome_, packagePath).text);
  }
  return lastOutcome_.installed();
}
