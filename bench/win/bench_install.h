// What the benchmarks that run whole installations share: their one
// argument, the folder checked as the wizard checks it, and the folder
// chosen for Install::run. Windows only.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "base/product.h"
#include "install/folder_check.h"
#include "install/install.h"

namespace bench {

// The product folder of the chosen folder `argv[1]`, with chosenFolder set;
// none, after a line on standard error, when the command line or the
// folder cannot be used.
inline std::optional<std::string> chosenProductFolder(const char* program, int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", program);
    return std::nullopt;
  }
  if (!checkInstallFolder(argv[1]).ok()) {
    std::fprintf(stderr, "%s: the folder cannot be used\n", program);
    return std::nullopt;
  }
  chosenFolder = argv[1];
  return productFolderOf(argv[1]);
}

}  // namespace bench
