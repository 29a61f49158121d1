#include "install/install.h"

#include "base/ascii.h"
#include "base/settings.h"

std::string fallbackPackageAddress() {
  return std::string("https://") + settings::downloadHost + "/products/korvane.zip";
}

Install& Install::instance() {
  // C++11 guarantees that concurrent first calls wait for one construction.
  static Install job;
  return job;
}

Install::~Install() = default;

void Install::reportDownloadProgress(int32_t percent) {
  const auto position = static_cast<int32_t>(percent * 0.8 + 5.0);
  // The window sets this before every run; a download made outside a run
  // (a probe, a test) has nobody to tell.
  if (onProgress) onProgress(position, std::string());
}

std::string withTemporaryFolderHidden(const std::string& text, const std::string& temporaryFolder) {
  if (temporaryFolder.empty()) return text;
  std::string hidden;
  size_t at = 0;
  while (at < text.size()) {
    if (text.size() - at >= temporaryFolder.size() &&
        equalsIgnoreCase(std::string_view(text).substr(at, temporaryFolder.size()), temporaryFolder)) {
      hidden += "%TEMP%\\";
      at += temporaryFolder.size();
    } else {
      hidden += text[at++];
    }
  }
  return hidden;
}
