// Install::run: the wizard's run over the real steps.
#include "install/install.h"
#include "install/system_steps.h"

namespace {

// The job's reports, handed to the callbacks the window set.
class Callbacks final : public InstallObserver {
 public:
  explicit Callbacks(Install& job) : job_(job) {}
  void stage(int32_t stage) override { job_.onStage(stage); }
  void position(int32_t position) override {
    if (job_.onProgress) job_.onProgress(position, std::string());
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
  SystemSteps steps;
  packagePath = steps.packagePath();
  Callbacks callbacks(*this);
  lastOutcome_ = runInstall(request, steps, callbacks, cancelRequested_);
  productVersion = lastOutcome_.version;
  return lastOutcome_.installed();
}
