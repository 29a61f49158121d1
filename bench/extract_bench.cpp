// Extraction throughput: ZipExtractor against Info-ZIP's `unzip -o` on the
// same package, each into a fresh folder, in alternating rounds after one
// untimed warm-up each. Prints both rates and the ratio of unzip's time to
// ours (above 1: we are faster).
//
//   extract_bench WORK_FOLDER [--rounds N]
#include <spawn.h>
#include <sys/wait.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "extract/zip_extractor.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kFiles = 1000;
constexpr uint64_t kTargetBytes = 200ull * 1024 * 1024;

// A product-like package: many small files, a few large ones, about half
// the bytes compressible (code, text), the rest already compressed
// (pictures, packed resources) and stored as they are.
bool makePackage(const fs::path& path) {
  std::mt19937_64 generator(20240601);
  std::vector<uint64_t> sizes(kFiles);
  std::lognormal_distribution<double> spread(10.0, 1.6);
  uint64_t total = 0;
  for (uint64_t& size : sizes) {
    size = static_cast<uint64_t>(spread(generator)) + 1;
    total += size;
  }
  for (uint64_t& size : sizes) size = std::max<uint64_t>(1, size * kTargetBytes / total);

  int error = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (zip == nullptr) return false;
  static const char* const words[] = {"mov ", "eax, ", "call ",   "render", "Widget", "0x7ffe ",
                                      "\n",   "\t",    "return ", "value",  ";",      "{}"};
  for (int i = 0; i < kFiles; ++i) {
    const bool packed = generator() % 2 == 0;
    auto* content = static_cast<char*>(std::malloc(sizes[i]));
    if (content == nullptr) return false;
    for (uint64_t at = 0; at < sizes[i];) {
      if (packed) {
        content[at++] = static_cast<char>(generator());
      } else {
        const char* word = words[generator() % 12];
        for (; *word != '\0' && at < sizes[i]; ++word) content[at++] = *word;
      }
    }
    char name[64];
    std::snprintf(name, sizeof name, "module%02d/part%d/file%04d.%s", i % 37, i % 5, i,
                  packed ? "pak" : "dll");
    zip_source_t* source = zip_source_buffer(zip, content, sizes[i], 1);
    const zip_int64_t index = source != nullptr ? zip_file_add(zip, name, source, 0) : -1;
    if (index < 0 || zip_set_file_compression(zip, static_cast<zip_uint64_t>(index),
                                              packed ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0) != 0) {
      zip_discard(zip);
      return false;
    }
  }
  return zip_close(zip) == 0;
}

double seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

double timeOurs(const fs::path& package, const fs::path& dest) {
  fs::remove_all(dest);
  const Clock::time_point start = Clock::now();
  ZipExtractor extractor;
  std::string errorText;
  if (!extractor.extractAll(package.string(), dest.string(), errorText)) {
    std::fprintf(stderr, "extraction failed: %s\n", errorText.c_str());
    std::exit(1);
  }
  return seconds(Clock::now() - start);
}

double timeUnzip(const fs::path& package, const fs::path& dest) {
  fs::remove_all(dest);
  const std::string packageText = package.string();
  const std::string destText = dest.string();
  const char* argv[] = {"unzip", "-q", "-o", packageText.c_str(), "-d", destText.c_str(), nullptr};
  const Clock::time_point start = Clock::now();
  pid_t child = 0;
  if (posix_spawnp(&child, "unzip", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
    std::fprintf(stderr, "cannot start unzip\n");
    std::exit(1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  const double elapsed = seconds(Clock::now() - start);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "unzip failed\n");
    std::exit(1);
  }
  return elapsed;
}

std::string contentOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Both extractions must hold the same files with the same bytes; returns
// their total size, or 0 when they differ.
uint64_t sameTrees(const fs::path& ours, const fs::path& theirs, int& count) {
  uint64_t bytes = 0;
  count = 0;
  for (const auto& item : fs::recursive_directory_iterator(ours)) {
    if (!item.is_regular_file()) continue;
    const std::string content = contentOf(item.path());
    if (content != contentOf(theirs / fs::relative(item.path(), ours))) return 0;
    bytes += content.size();
    ++count;
  }
  int theirCount = 0;
  for (const auto& item : fs::recursive_directory_iterator(theirs)) {
    if (item.is_regular_file()) ++theirCount;
  }
  return theirCount == count ? bytes : 0;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s WORK_FOLDER [--rounds N]\n", argv[0]);
    return 2;
  }
  const fs::path work = argv[1];
  int rounds = 5;
  if (argc >= 4 && std::strcmp(argv[2], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[3]));
  fs::create_directories(work);
  const fs::path package = work / "package.zip";
  if (!fs::exists(package)) {
    std::printf("making the package (once)...\n");
    if (!makePackage(package)) {
      std::fprintf(stderr, "cannot make %s\n", package.c_str());
      fs::remove(package);
      return 1;
    }
  }
  const fs::path ours = work / "ours";
  const fs::path theirs = work / "unzip";

  timeOurs(package, ours);  // warm-up: the package into the page cache
  timeUnzip(package, theirs);
  int oursCount = 0;
  const uint64_t bytes = sameTrees(ours, theirs, oursCount);
  if (bytes == 0) {
    std::fprintf(stderr, "the two extractions differ\n");
    return 1;
  }

  std::vector<double> oursTimes;
  std::vector<double> unzipTimes;
  for (int i = 0; i < rounds; ++i) {
    oursTimes.push_back(timeOurs(package, ours));
    unzipTimes.push_back(timeUnzip(package, theirs));
  }
  fs::remove_all(ours);
  fs::remove_all(theirs);

  const double mb = static_cast<double>(bytes) / (1024.0 * 1024.0);
  const double oursTime = median(oursTimes);
  const double unzipTime = median(unzipTimes);
  std::printf("package: %d files, %.1f MB unpacked, %.1f MB packed\n", oursCount, mb,
              static_cast<double>(fs::file_size(package)) / (1024.0 * 1024.0));
  std::printf("ZipExtractor: %.3f s (%.0f MB/s), median of %d\n", oursTime, mb / oursTime, rounds);
  std::printf("unzip -o:     %.3f s (%.0f MB/s), median of %d\n", unzipTime, mb / unzipTime,
              rounds);
  std::printf("ratio (unzip time / ZipExtractor time): %.2f\n", unzipTime / oursTime);
  return 0;
}
