// A first installation whose download the user stops at half, then the
// installation run again (Install::run, as the wizard's worker runs it):
// how many package bytes both runs received, beside the package's size.
//
//   resume_bench FOLDER
//
// Result lines (timing.h): resume.bytes, the body bytes of every package
// transfer over both runs, as their log lines count them.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "bench/timing.h"
#include "bench/win/bench_install.h"
#include "system/dll_search.h"

int main(int argc, char** argv) {
  restrictDllSearchToSystem32();
  const std::optional<std::string> productFolder = bench::chosenProductFolder("resume_bench", argc, argv);
  if (!productFolder) return 2;
  Install& job = Install::instance();
  long long bytes = 0;
  const LogLine log = [&bytes](std::string_view line) { bench::countPackageBytes(line, bytes); };
  job.onStage = [](int32_t) {};
  std::atomic<bool> stop{false};
  job.onProgress = [&stop](int32_t position, const std::string&) {
    if (position >= kDownloadFirstPosition + (kDownloadLastPosition - kDownloadFirstPosition) / 2) stop = true;
  };
  if (job.run(*productFolder, stop, log).installed()) {
    std::fprintf(stderr, "resume_bench: the first run was not stopped\n");
    return 1;
  }
  job.onProgress = [](int32_t, const std::string&) {};
  const std::atomic<bool> never{false};
  if (!job.run(*productFolder, never, log).installed()) {
    std::fprintf(stderr, "resume_bench: the second run did not install\n");
    return 1;
  }
  bench::result("resume.bytes", static_cast<double>(bytes));
  return 0;
}
