// Our download, as the installer makes it: downloadFile into a package file
// that is created new and written through its own handle (HeldFile),
// from a loopback https server, in rounds. Times each round from the call
// to the last byte written: downloadFile's fixed pause before it returns is
// the installer's, not the transfer's, and is left out. Each round's file
// is compared with the file the server serves, outside the timing: a short
// body or an error page is a failure, not a fast download.
//
//   download_bench URL FOLDER SERVED_FILE [ROUNDS [WAIT_MS]]
//
// WAIT_MS bounds the waits between the tries of a broken download (a line
// the server cuts), which would otherwise hide what resuming costs.
//
// Result lines (timing.h): download.bytes (received, restarts included),
// download.seconds (median wall
// time), download.cpu (median CPU time of the calling thread, libcurl's
// threaded resolver aside).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/win_handles.h"
#include "bench/timing.h"
#include "bench/win/measure_win.h"
#include "install/held_file.h"
#include "service/download.h"
#include "service/http.h"

namespace {

// Whether the file held (read through its own handle, from its start) and
// the file served hold the same bytes; `why` says how they differ.
bool sameBytes(HANDLE received, const std::string& served, std::string& why) {
  const ScopedHandle b(CreateFileA(served.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!b) {
    why = "cannot open it (" + std::to_string(GetLastError()) + ")";
    return false;
  }
  LARGE_INTEGER sizeA{}, sizeB{}, start{};
  if (!SetFilePointerEx(received, start, nullptr, FILE_BEGIN) || !GetFileSizeEx(received, &sizeA) ||
      !GetFileSizeEx(b.get(), &sizeB) || sizeA.QuadPart != sizeB.QuadPart) {
    why = std::to_string(sizeA.QuadPart) + " bytes of " + std::to_string(sizeB.QuadPart);
    return false;
  }
  std::vector<char> bufferA(1 << 20), bufferB(1 << 20);
  for (long long at = 0;;) {
    DWORD readA = 0, readB = 0;
    if (!ReadFile(received, bufferA.data(), static_cast<DWORD>(bufferA.size()), &readA, nullptr) ||
        !ReadFile(b.get(), bufferB.data(), static_cast<DWORD>(bufferB.size()), &readB, nullptr) || readA != readB) {
      why = "a read failed at byte " + std::to_string(at);
      return false;
    }
    if (readA == 0) return true;
    if (std::memcmp(bufferA.data(), bufferB.data(), readA) != 0) {
      why = "other bytes in the MB from byte " + std::to_string(at);
      return false;
    }
    at += readA;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: download_bench URL FOLDER SERVED_FILE [ROUNDS]\n");
    return 2;
  }
  const std::string url = argv[1];
  const std::string path = std::string(argv[2]) + "\\download_bench.part";
  const std::string served = argv[3];
  const int rounds = argc > 4 ? std::max(1, std::atoi(argv[4])) : 5;
  DownloadOptions options;
  if (argc > 5) options.longestWaitMs = std::atoi(argv[5]);
  std::vector<double> walls;
  std::vector<double> cpus;
  double bytes = 0;
  for (int round = 0; round < rounds; ++round) {
    HeldFile package(path);
    double received = 0;
    bench::Stopwatch watch;
    double lastByte = 0;
    const DownloadSink sink{[&](const char* data, size_t size) {
                              if (!package.created() && !package.create()) return false;
                              if (!package.write(data, size)) return false;
                              received += static_cast<double>(size);
                              lastByte = watch.seconds();
                              return true;
                            },
                            [&] { return package.rewind(); }};
    const double cpuBefore = bench::threadCpuSeconds(GetCurrentThread());
    const Result downloaded = downloadFile(url, sink, {}, {}, options);
    if (!downloaded.ok()) {
      std::fprintf(stderr, "download_bench: ours (downloadFile) failed on %s: %s\n", url.c_str(),
                   downloaded.text.c_str());
      return 1;
    }
    cpus.push_back(bench::threadCpuSeconds(GetCurrentThread()) - cpuBefore);
    std::string why;
    if (!package.created() || !sameBytes(package.handle(), served, why)) {
      std::fprintf(stderr, "download_bench: ours (downloadFile) received %.0f bytes unlike %s: %s\n", received,
                   served.c_str(), package.created() ? why.c_str() : "no file");
      return 1;
    }
    walls.push_back(lastByte);
    bytes = received;
    std::printf("round %d: %.0f bytes in %.3f s\n", round + 1, received, lastByte);
  }
  bench::result("download.bytes", bytes);
  bench::result("download.seconds", bench::median(walls));
  bench::result("download.cpu", bench::median(cpus));
  return 0;
}
