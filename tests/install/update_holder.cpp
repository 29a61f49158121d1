// An update that stops at one of its points and waits there until it is
// ended from outside, as a killed installer or a restarted machine leaves
// one. The update tests (run_test.cpp) start it, wait for MARKER and end it.
//
//   korvane_update_holder CHOSEN_FOLDER POINT MARKER
//
// POINT is an UpdatePoint's number. Exits 2 when the update passed it.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "install/install.h"
#include "install/job.h"
#include "install/system_steps.h"
#include "rollback/update_points.h"
#include "service/download.h"
#include "system/utilities.h"

namespace {

class Silent : public InstallObserver {
 public:
  void stage(int32_t) override {}
  void position(int32_t) override {}
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: korvane_update_holder CHOSEN_FOLDER POINT MARKER\n", stderr);
    return 1;
  }
  const std::string marker = argv[3];
  const int held = std::atoi(argv[2]);
  SystemSteps steps;
  steps.setUpdatePointHookForTesting([&](UpdatePoint point) {
    if (static_cast<int>(point) == held) {
      writeWholeFile(marker, "held", 4);
      for (;;) Sleep(INFINITE);
    }
    return true;
  });
  DownloadOptions downloads;
  downloads.longestWaitMs = 0;
  steps.setDownloadOptionsForTesting(downloads);
  steps.setPauseLimitForTesting(0);
  Silent observer;
  const std::atomic<bool> cancel{false};
  runInstall(wizardRequest(argv[1]), steps, observer, cancel);
  return 2;
}
