/*
 * Times the unzip found on PATH as a child process, from just before its spawn until it has been
 * waited for.
 */
#include <spawn.h>
#include <sys/wait.h>

#include <string>

#include "bench/extract_peer.h"
#include "bench/timing.h"

extern char** environ;

bool peerUnzipAvailable() { return true; }

bool runPeerUnzip(const std::filesystem::path& package, const std::filesystem::path& dest, double& seconds) {
  const std::string packageText = package.string();
  const std::string destText = dest.string();
  // -o overwrites without asking: a prompt over existing files would stall the run.
  const char* argv[] = {"unzip", "-q", "-o", packageText.c_str(), "-d", destText.c_str(), nullptr};
  const bench::Stopwatch watch;
  pid_t child = 0;
  if (posix_spawnp(&child, "unzip", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return false;
  int status = 0;
  waitpid(child, &status, 0);
  seconds = watch.seconds();
  // Death by a signal counts as failure, as does unzip's exit status 1, mere warnings.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
