// Any archive bytes: no crash in the package check or the extraction, the
// check writes nothing, nothing is written outside the destination folder,
// and the archive file unchanged.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "extract/package_check.h"
#include "extract/zip_extractor.h"

namespace {

namespace fs = std::filesystem;

// One work folder per fuzzing process: work/package.zip and work/parent/dest,
// removed at exit. In memory where there is a tmpfs: on a disk, rewriting
// the package every run waits for write-back and slows the fuzzer tenfold.
class WorkFolder {
 public:
  WorkFolder() {
    std::error_code error;
    const fs::path base = fs::is_directory("/dev/shm", error) && access("/dev/shm", W_OK) == 0
                              ? fs::path("/dev/shm")
                              : fs::temp_directory_path();
    std::string pattern = (base / "korvane-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~WorkFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;

  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::string contentOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const WorkFolder workFolder;
  const fs::path& work = workFolder.path();
  const fs::path package = work / "package.zip";
  const fs::path parent = work / "parent";
  const fs::path dest = parent / "dest";
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::error_code ignored;
  fs::remove_all(parent, ignored);
  fs::create_directory(parent);
  std::ofstream(package, std::ios::binary | std::ios::trunc) << bytes;

  {
    PackageCheck check;
    const Result checked = check.run(package.string(), dest.string(), 1ull << 30);
    const bool passed = checked.ok();
    if (passed == !checked.text.empty() || (passed && check.program < 0)) std::abort();
    if (passed) {
      uint64_t read = 0;
      const int32_t result = readZipEntry(check.archive, check.program, [&](const char*, size_t n) {
        read += n;
        return true;
      });
      (void)result;
    }
    if (fs::exists(dest)) std::abort();
  }

  ZipExtractor extractor;
  const Result extracted = extractor.extractAll(package.string(), dest.string());
  if (extracted.ok() == !extracted.text.empty()) std::abort();

  // Only the package and the parent of the destination may be in the work
  // folder, only the destination in that parent, and no link anywhere.
  for (const fs::directory_entry& item : fs::directory_iterator(work)) {
    if (item.path() != package && item.path() != parent) std::abort();
  }
  for (const fs::directory_entry& item : fs::directory_iterator(parent)) {
    if (item.path() != dest) std::abort();
  }
  if (fs::exists(dest)) {
    for (const fs::directory_entry& item : fs::recursive_directory_iterator(dest)) {
      if (item.is_symlink()) std::abort();
      // Read-only entries would block the next run's clean-up.
      chmod(item.path().c_str(), item.is_directory() ? 0700 : 0600);
    }
  }
  if (contentOf(package) != bytes) std::abort();
  return 0;
}
