// What the benchmarks that run whole installations share: their one
// argument, the folder checked as the wizard checks it, and the folder
// chosen for Install::run. Windows only.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "base/log_line.h"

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

// Adds to `bytes` the body bytes of every package transfer a run's log
// names: each is one line "GET <address> <route>: status <code>, <bytes>
// bytes, ...".
inline void countPackageBytes(std::string_view line, long long& bytes) {
  if (line.substr(0, 4) != "GET ") return;
  const size_t status = line.find(": status ");
  if (status == std::string_view::npos) return;
  const std::string rest(line.substr(status));
  int code = 0;
  long long received = 0;
  if (std::sscanf(rest.c_str(), ": status %d, %lld bytes", &code, &received) == 2) bytes += received;
}

}  // namespace bench
