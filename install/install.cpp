#include "install/install.h"

#include "base/product.h"
#include "base/settings.h"

std::string productVersion = builtInProductVersion;
std::string chosenFolder;

std::string fallbackPackageAddress() {
  return std::string("https://") + settings::downloadHost + "/products/korvane.zip";
}

InstallRequest wizardRequest(const std::string& chosen) {
  InstallRequest request;
  request.chosenFolder = chosen;
  request.productFolder = productFolderOf(chosen);
  request.product = {productName, productPublisher, productHelpLink, builtInProductVersion};
  request.fallbackAddress = fallbackPackageAddress();
  return request;
}

Install& Install::instance() {
  static Install job;
  return job;
}
