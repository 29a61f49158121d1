// The steps of an installation between its download and its extraction,
// each timed alone on an installed product: what install_bench's
// install.after_download is made of.
//
//   install_parts PACKAGE FOLDER
//
// FOLDER holds the product a run just installed from PACKAGE. Result lines
// (timing.h, seconds): parts.processes (ending running copies: none run),
// parts.package_check (the package's consistency and names), parts.signature
// (the signature of the installed Korvane.exe), parts.cleanup (the clean-up
// of FOLDER, which removes the product; last). downloadFile's own pause is
// fixed (service/http.h) and not measured here.
#include <windows.h>

#include <cstdio>
#include <string>

#include "base/settings.h"
#include "base/win_handles.h"
#include "bench/timing.h"
#include "extract/package_check.h"
#include "rollback/previous_files.h"
#include "system/dll_search.h"
#include "system/processes.h"
#include "system/signature.h"

int main(int argc, char** argv) {
  restrictDllSearchToSystem32();
  if (argc != 3) {
    std::fprintf(stderr, "usage: install_parts PACKAGE FOLDER\n");
    return 2;
  }
  const std::string package = argv[1];
  const std::string folder = argv[2];

  bench::Stopwatch watch;
  terminateProcessesByName("Korvane.exe");
  bench::result("parts.processes", watch.seconds());

  watch.restart();
  {
    PackageCheck check;
    const Result checked = check.run(package, folder, UINT64_MAX);
    if (!checked.ok()) {
      std::fprintf(stderr, "install_parts: %s\n", checked.text.c_str());
      return 1;
    }
  }
  bench::result("parts.package_check", watch.seconds());

  const std::string program = folder + "\\Korvane.exe";
  ScopedHandle file(CreateFileA(program.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  watch.restart();
  const SignatureCheck signature = checkSignature(file.get(), program, makerSigner());
  bench::result("parts.signature", watch.seconds());
  if (!signature.trusted) std::fprintf(stderr, "install_parts: Korvane.exe not trusted (%ld)\n", signature.status);
  file.reset();

  watch.restart();
  removePreviousFiles(folder);
  bench::result("parts.cleanup", watch.seconds());
  return 0;
}
