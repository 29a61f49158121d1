// No Windows build of unzip here: bench/run.sh sets the Windows extractor
// against the native unzip instead.
#include "bench/extract_peer.h"

bool peerUnzipAvailable() { return false; }

bool runPeerUnzip(const std::filesystem::path&, const std::filesystem::path&, double& seconds) {
  seconds = 0;
  return false;
}
