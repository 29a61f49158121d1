// Extraction throughput: ZipExtractor against Info-ZIP's `unzip -o` on the
// same package, each into a fresh folder, in alternating rounds after one
// untimed warm-up each. Natively both run; the Windows build (under Wine)
// has no unzip beside it and times ours alone, for bench/run.sh to set
// against the native unzip.
//
//   extract_bench WORK_FOLDER [--rounds N] [--files N] [--mb N]
//
// The package (N files, about N MB unpacked; default 1,000 and 200) is made
// in WORK_FOLDER once and kept. Prints human lines and result lines
// (timing.h): extract.files, extract.bytes, extract.ours, extract.unzip, and
// extract.plain_writes: the same files written with plain stdio, no
// decompression (what the platform's file writing alone costs).
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "bench/extract_peer.h"
#include "bench/timing.h"
#include "extract/zip_extractor.h"

namespace {

namespace fs = std::filesystem;

// A product-like package: many small files, a few large ones, about half
// the bytes compressible (code, text), the rest already compressed
// (pictures, packed resources) and stored as they are.
bool makePackage(const fs::path& path, int files, uint64_t targetBytes) {
  std::mt19937_64 generator(20240601);
  std::vector<uint64_t> sizes(static_cast<size_t>(files));
  std::lognormal_distribution<double> spread(10.0, 1.6);
  uint64_t total = 0;
  for (uint64_t& size : sizes) {
    size = static_cast<uint64_t>(spread(generator)) + 1;
    total += size;
  }
  for (uint64_t& size : sizes) size = std::max<uint64_t>(1, size * targetBytes / total);

  int error = 0;
  zip_t* zip = zip_open(path.string().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (zip == nullptr) return false;
  static const char* const words[] = {"mov ", "eax, ", "call ",   "render", "Widget", "0x7ffe ",
                                      "\n",   "\t",    "return ", "value",  ";",      "{}"};
  for (int i = 0; i < files; ++i) {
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

double timeOurs(const fs::path& package, const fs::path& dest) {
  fs::remove_all(dest);
  const bench::Stopwatch watch;
  ZipExtractor extractor;
  const Result extracted = extractor.extractAll(package.string(), dest.string());
  if (!extracted.ok()) {
    std::fprintf(stderr, "extraction failed: %s\n", extracted.text.c_str());
    std::exit(1);
  }
  return watch.seconds();
}

double timePeer(const fs::path& package, const fs::path& dest) {
  fs::remove_all(dest);
  double elapsed = 0;
  if (!runPeerUnzip(package, dest, elapsed)) {
    std::fprintf(stderr, "unzip failed\n");
    std::exit(1);
  }
  return elapsed;
}

// The package's files written as they are, with plain stdio and no
// decompression: what creating and writing them costs on this platform
// alone (under Wine against natively: Wine's share of an extraction).
double timePlainWrites(const fs::path& package, const fs::path& dest) {
  fs::remove_all(dest);
  int error = 0;
  zip_t* zip = zip_open(package.string().c_str(), ZIP_RDONLY, &error);
  if (zip == nullptr) std::exit(1);
  std::vector<std::pair<std::string, uint64_t>> files;
  for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
    zip_stat_t stat;
    if (zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &stat) == 0) files.emplace_back(stat.name, stat.size);
  }
  zip_discard(zip);
  const std::vector<char> block(1 << 20, 'x');
  const bench::Stopwatch watch;
  for (const auto& [name, size] : files) {
    const fs::path path = dest / name;
    fs::create_directories(path.parent_path());
    FILE* out = std::fopen(path.string().c_str(), "wb");
    if (out == nullptr) std::exit(1);
    for (uint64_t left = size; left > 0;) {
      const size_t chunk = static_cast<size_t>(std::min<uint64_t>(left, block.size()));
      if (std::fwrite(block.data(), 1, chunk, out) != chunk) std::exit(1);
      left -= chunk;
    }
    std::fclose(out);
  }
  return watch.seconds();
}

std::string contentOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The files below `root`: their count and total size.
uint64_t treeBytes(const fs::path& root, int& count) {
  uint64_t bytes = 0;
  count = 0;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    if (!item.is_regular_file()) continue;
    bytes += item.file_size();
    ++count;
  }
  return bytes;
}

// Both extractions must hold the same files with the same bytes.
bool sameTrees(const fs::path& ours, const fs::path& theirs) {
  int count = 0;
  for (const auto& item : fs::recursive_directory_iterator(ours)) {
    if (!item.is_regular_file()) continue;
    if (contentOf(item.path()) != contentOf(theirs / fs::relative(item.path(), ours))) return false;
    ++count;
  }
  int theirCount = 0;
  treeBytes(theirs, theirCount);
  return theirCount == count;
}

int option(int argc, char** argv, const char* name, int fallback) {
  for (int i = 2; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], name) == 0) return std::max(1, std::atoi(argv[i + 1]));
  }
  return fallback;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s WORK_FOLDER [--rounds N] [--files N] [--mb N]\n", argv[0]);
    return 2;
  }
  const fs::path work = argv[1];
  const int rounds = option(argc, argv, "--rounds", 5);
  const int files = option(argc, argv, "--files", 1000);
  const int megabytes = option(argc, argv, "--mb", 200);
  fs::create_directories(work);
  const fs::path package = work / ("package-" + std::to_string(files) + "-" + std::to_string(megabytes) + ".zip");
  if (!fs::exists(package)) {
    std::printf("making the package (once)...\n");
    if (!makePackage(package, files, static_cast<uint64_t>(megabytes) << 20)) {
      std::fprintf(stderr, "cannot make %s\n", package.string().c_str());
      fs::remove(package);
      return 1;
    }
  }
  const fs::path ours = work / "ours";
  const fs::path theirs = work / "unzip";
  const bool peer = peerUnzipAvailable();

  timeOurs(package, ours);  // warm-up: the package into the page cache
  if (peer) {
    timePeer(package, theirs);
    if (!sameTrees(ours, theirs)) {
      std::fprintf(stderr, "the two extractions differ\n");
      return 1;
    }
  }
  int count = 0;
  const uint64_t bytes = treeBytes(ours, count);

  std::vector<double> oursTimes;
  std::vector<double> peerTimes;
  std::vector<double> plainTimes;
  const fs::path plain = work / "plain";
  for (int i = 0; i < rounds; ++i) {
    oursTimes.push_back(timeOurs(package, ours));
    if (peer) peerTimes.push_back(timePeer(package, theirs));
    plainTimes.push_back(timePlainWrites(package, plain));
  }
  fs::remove_all(ours);
  fs::remove_all(theirs);
  fs::remove_all(plain);

  const double mb = static_cast<double>(bytes) / (1024.0 * 1024.0);
  const double oursTime = bench::median(oursTimes);
  std::printf("package: %d files, %.1f MB unpacked, %.1f MB packed\n", count, mb,
              static_cast<double>(fs::file_size(package)) / (1024.0 * 1024.0));
  std::printf("ZipExtractor: %.3f s (%.0f MB/s), median of %d\n", oursTime, mb / oursTime, rounds);
  bench::result("extract.files", count);
  bench::result("extract.bytes", static_cast<double>(bytes));
  bench::result("extract.ours", oursTime);
  bench::result("extract.plain_writes", bench::median(plainTimes));
  if (peer) {
    const double peerTime = bench::median(peerTimes);
    std::printf("unzip -o:     %.3f s (%.0f MB/s), median of %d\n", peerTime, mb / peerTime, rounds);
    std::printf("ratio (unzip time / ZipExtractor time): %.2f\n", peerTime / oursTime);
    bench::result("extract.unzip", peerTime);
  }
  return 0;
}
