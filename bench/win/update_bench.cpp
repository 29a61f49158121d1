// An update of an installed product, as the wizard's worker runs it
// (Install::run), once by ranges of the new package and once as a whole
// download of it: the package bytes each received and how long each took.
//
//   update_bench FOLDER SCENARIO_URL OLD_FORM NEW_FORM
//
// SCENARIO_URL is the stand-in's scenario address; OLD_FORM and NEW_FORM
// are the forms that make its version check announce the installed release
// and the update. The whole download is what an installation whose release
// manifest is gone gets.
//
// Result lines (timing.h): update.ranges.bytes, update.ranges.seconds,
// update.whole.bytes, update.whole.seconds.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/product.h"
#include "bench/timing.h"
#include "bench/win/bench_install.h"
#include "service/service_form.h"
#include "system/dll_search.h"

namespace {

bool announce(const std::string& url, const std::string& form) {
  const ServiceAnswer answer = postServiceForm(url, form);
  return answer.transferResult == 0 && answer.text.rfind("ok", 0) == 0;
}

// No product installed: neither its key nor its folder.
void forgetProduct(const std::string& productFolder) {
  HKEY software = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software", 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, &software) ==
      ERROR_SUCCESS) {
    RegDeleteTreeA(software, productName);
    RegCloseKey(software);
  }
  std::error_code ignored;
  std::filesystem::remove_all(productFolder, ignored);
}

}  // namespace

int main(int argc, char** argv) {
  restrictDllSearchToSystem32();
  if (argc != 5) {
    std::fprintf(stderr, "usage: update_bench FOLDER SCENARIO_URL OLD_FORM NEW_FORM\n");
    return 2;
  }
  const std::string scenarioUrl = argv[2], oldForm = argv[3], newForm = argv[4];
  CreateDirectoryA(argv[1], nullptr);  // the folder chosen must be there
  const std::optional<std::string> productFolder = bench::chosenProductFolder("update_bench", 2, argv);
  if (!productFolder) return 2;
  Install& job = Install::instance();
  long long bytes = 0;
  std::string lines;  // of the run, said when it fails
  const LogLine log = [&bytes, &lines](std::string_view line) {
    lines.append(line).append("\n");
    bench::countPackageBytes(line, bytes);
  };
  job.onStage = [](int32_t) {};
  job.onProgress = [](int32_t, const std::string&) {};
  const std::atomic<bool> never{false};
  // Installs what `form` announces; its bytes and seconds, or false.
  const auto install = [&](const std::string& form, const char* what, double& seconds) {
    if (!announce(scenarioUrl, form)) {
      std::fprintf(stderr, "update_bench: the stand-in took no announcement for %s\n", what);
      return false;
    }
    bytes = 0;
    lines.clear();
    const bench::Stopwatch watch;
    if (!job.run(*productFolder, never, log).installed()) {
      std::fprintf(stderr, "%supdate_bench: %s did not install\n", lines.c_str(), what);
      return false;
    }
    seconds = watch.seconds();
    return true;
  };
  double seconds = 0;
  forgetProduct(*productFolder);
  if (!install(oldForm, "the installed release", seconds) || !install(newForm, "the update by ranges", seconds)) {
    return 1;
  }
  bench::result("update.ranges.bytes", static_cast<double>(bytes));
  bench::result("update.ranges.seconds", seconds);
  forgetProduct(*productFolder);
  if (!bench::chosenProductFolder("update_bench", 2, argv) || !install(oldForm, "the installed release", seconds)) {
    return 1;
  }
  std::filesystem::remove(*productFolder + "\\release.manifest");
  if (!install(newForm, "the whole update", seconds)) return 1;
  bench::result("update.whole.bytes", static_cast<double>(bytes));
  bench::result("update.whole.seconds", seconds);
  forgetProduct(*productFolder);
  return 0;
}
