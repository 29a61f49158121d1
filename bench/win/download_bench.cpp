// Our download, as the installer makes it: downloadFile into a package file
// that is created new and written through its own handle (HeldFile),
// from a loopback https server, in rounds. Times each round from the call
// to the last byte written: downloadFile's fixed pause before it returns is
// the installer's, not the transfer's, and is left out.
//
//   download_bench URL FOLDER [ROUNDS]
//
// Result lines (timing.h): download.bytes, download.seconds (median wall
// time), download.cpu (median CPU time of the calling thread, libcurl's
// threaded resolver aside).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/timing.h"
#include "bench/win/measure_win.h"
#include "install/held_file.h"
#include "service/http.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: download_bench URL FOLDER [ROUNDS]\n");
    return 2;
  }
  const std::string url = argv[1];
  const std::string path = std::string(argv[2]) + "\\download_bench.part";
  const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
  std::vector<double> walls;
  std::vector<double> cpus;
  double bytes = 0;
  for (int round = 0; round < rounds; ++round) {
    HeldFile package(path);
    double received = 0;
    bench::Stopwatch watch;
    double lastByte = 0;
    const DownloadSink sink = [&](const char* data, size_t size) {
      if (!package.created() && !package.create()) return false;
      if (!package.write(data, size)) return false;
      received += static_cast<double>(size);
      lastByte = watch.seconds();
      return true;
    };
    const double cpuBefore = bench::threadCpuSeconds(GetCurrentThread());
    std::string error;
    if (downloadFile(url, sink, error) != 0) {
      std::fprintf(stderr, "download_bench: %s\n", error.c_str());
      return 1;
    }
    cpus.push_back(bench::threadCpuSeconds(GetCurrentThread()) - cpuBefore);
    walls.push_back(lastByte);
    bytes = received;
    std::printf("round %d: %.0f bytes in %.3f s\n", round + 1, received, lastByte);
  }
  bench::result("download.bytes", bytes);
  bench::result("download.seconds", bench::median(walls));
  bench::result("download.cpu", bench::median(cpus));
  return 0;
}
