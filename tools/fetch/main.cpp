// korvane-fetch: asks the release service for the package address, then
// downloads the package into the temporary folder, printing every step and
// download position. A console stand-in for the installer until the window
// exists; run by tools/run-main.sh against the local stand-in.
#include <windows.h>

#include <cstdio>
#include <string>

#include "base/settings.h"
#include "install/install.h"
#include "service/http.h"
#include "service/version_check.h"

int main() {
  std::string address;
  std::string version = "9.2.190";
  std::printf("version check: http://%s/getversion\n", settings::versionCheckHost);
  const int accepted = checkVersion(address, version);
  std::printf("answer: %s, address \"%s\", version \"%s\"\n",
              accepted == 0 ? "accepted" : "not accepted", address.c_str(), version.c_str());
  if (address.empty()) {
    address = std::string("https://") + settings::downloadHost + "/products/korvane.zip";
    std::printf("using the fallback address %s\n", address.c_str());
  }

  char temp[MAX_PATH + 1] = {};
  GetTempPathA(sizeof temp, temp);
  Install& job = Install::instance();
  job.packagePath = std::string(temp) + "korvane-package.zip";
  int last = -1;
  job.onProgress = [&last](int32_t position, const std::string&) {
    if (position == last) return;  // libcurl calls often; print each position once
    last = position;
    std::printf("position %d\n", position);
    std::fflush(stdout);
  };

  std::printf("downloading %s\n       into %s\n", address.c_str(), job.packagePath.c_str());
  std::string error = "download failed";
  const int result = downloadFile(address, job.packagePath, error);
  if (result != 0) {
    std::printf("download failed: %s\n", error.c_str());
    return 1;
  }
  WIN32_FILE_ATTRIBUTE_DATA data{};
  GetFileAttributesExA(job.packagePath.c_str(), GetFileExInfoStandard, &data);
  std::printf("downloaded %lu bytes\n", static_cast<unsigned long>(data.nFileSizeLow));
  return 0;
}
