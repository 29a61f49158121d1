#include "install/install.h"

#include "base/product.h"
#include "base/settings.h"

std::string productVersion = builtInProductVersion;
std::string chosenFolder;

std::string fallbackPackageAddress() {
  return std::string("https://") + settings::downloadHost + "/products/korvane.zip";
}

InstallRequest wizardRequest(const std::string& productFolder) {
  InstallRequest request;
  request.chosenFolder = chosenFolderOf(productFolder);
  request.productFolder = productFolder;
  request.product = {productName, productPublisher, productHelpLink, builtInProductVersion};
  request.fallbackAddress = fallbackPackageAddress();
  return request;
}

Install& Install::instance() {
  // C++11 guarantees that concurrent first calls wait for one construction.
  static Install job;
  return job;
}

Install::~Install() = default;

void Install::reportDownloadProgress(int32_t percent) {
  // The window sets this before every run; a download made outside a run
  // (a probe, a test) has nobody to tell.
  if (onProgress) onProgress(downloadPosition(percent), std::string());
}
