// A complete installation without a window (Install::run, as the wizard's
// worker runs it), timed stage by stage: what the installation costs beyond
// its download.
//
//   install_bench FOLDER
//
// The download counts from the Downloading stage to the report of its
// 100 percent, which libcurl makes once the last byte is written. Result
// lines (timing.h): install.total, install.download, install.overhead, and
// the parts of the overhead: install.address (start report, version
// check), install.after_download (the pause after the download, ending running
// copies, clean-up), install.extraction, install.links, install.registration,
// install.end_report; install.fixed_pauses, the pauses the installation
// makes by design (after the download, after the uninstall entry), which the
// overhead includes.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <optional>
#include <string>

#include "bench/timing.h"
#include "bench/win/bench_install.h"
#include "system/dll_search.h"

int main(int argc, char** argv) {
  restrictDllSearchToSystem32();
  // As the wizard does: the folder check, then the run.
  const std::optional<std::string> productFolder = bench::chosenProductFolder("install_bench", argc, argv);
  if (!productFolder) return 2;
  Install& job = Install::instance();
  const bench::Stopwatch watch;
  std::map<int32_t, double> stageAt;
  double downloadEnd = -1;
  job.onStage = [&](int32_t stage) { stageAt[stage] = watch.seconds(); };
  job.onProgress = [&](int32_t position, const std::string&) {
    if (position >= 85 && downloadEnd < 0) downloadEnd = watch.seconds();  // 100 percent
  };
  const std::atomic<bool> never{false};
  const bool installed = job.run(*productFolder, never).installed();
  const double total = watch.seconds();
  if (!installed || downloadEnd < 0 || stageAt.count(InstallStage::Done) == 0) {
    std::fprintf(stderr, "install_bench: the installation failed\n");
    return 1;
  }
  const double download = downloadEnd - stageAt[InstallStage::Downloading];
  bench::result("install.total", total);
  bench::result("install.download", download);
  bench::result("install.overhead", total - download);
  bench::result("install.address", stageAt[InstallStage::Downloading]);
  bench::result("install.after_download", stageAt[InstallStage::Extracting] - downloadEnd);
  bench::result("install.extraction",
                stageAt[InstallStage::CreatingShortcuts] - stageAt[InstallStage::Extracting]);
  bench::result("install.links", stageAt[InstallStage::Registering] - stageAt[InstallStage::CreatingShortcuts]);
  bench::result("install.registration", stageAt[InstallStage::Done] - stageAt[InstallStage::Registering]);
  bench::result("install.end_report", total - stageAt[InstallStage::Done]);
  bench::result("install.fixed_pauses", (kDownloadEndPauseMs + kUninstallEntryPauseMs) / 1000.0);
  return 0;
}
