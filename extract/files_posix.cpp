// The native stand-in for files_win.cpp: same contract, POSIX calls.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstdio>

#include "extract/files.h"

namespace files {
namespace {

constexpr int64_t kFileTimeUnixEpoch = 116444736000000000;  // 1970-01-01 in FILETIME units

timespec toTimespec(uint64_t fileTime) {
  timespec result{};
  if (fileTime == 0) {
    result.tv_nsec = UTIME_OMIT;
    return result;
  }
  const int64_t since1970 = static_cast<int64_t>(fileTime) - kFileTimeUnixEpoch;
  int64_t seconds = since1970 / 10000000;
  int64_t rest = since1970 % 10000000;
  if (rest < 0) {
    rest += 10000000;
    --seconds;
  }
  result.tv_sec = static_cast<time_t>(seconds);
  result.tv_nsec = static_cast<long>(rest * 100);
  return result;
}

}  // namespace

size_t findSeparator(std::string_view path, size_t from) { return path.find('/', from); }

size_t pathLength(std::string_view path) {
  size_t characters = 0;
  for (const char c : path) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++characters;
  }
  return characters;
}

bool systemTextToUtf8(std::string&) { return true; }

zip_source* openArchiveFile(const std::string& path, zip_error* error) {
  return zip_source_file_create(path.c_str(), 0, -1, error);
}

zip_source* openArchiveFile(NativeFile file, zip_error* error) {
  const int duplicate = dup(file);
  FILE* stream = duplicate >= 0 ? fdopen(duplicate, "rb") : nullptr;
  if (stream == nullptr) {
    if (duplicate >= 0) ::close(duplicate);
    zip_error_set(error, ZIP_ER_OPEN, errno);
    return nullptr;
  }
  // A duplicate shares the position: libzip seeks before every read.
  zip_source* source = zip_source_filep_create(stream, 0, -1, error);
  if (source == nullptr) std::fclose(stream);
  return source;
}

bool makeFolder(const std::string& path, bool* madeNow) {
  // Made now or found: either way it must be a real folder, not a link to
  // one somewhere else.
  const bool made = mkdir(path.c_str(), 0777) == 0;
  if (madeNow != nullptr) *madeNow = made;
  struct stat status {};
  return lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

void OutputFileTraits::close(Handle handle) noexcept {
  const int saved = errno;
  ::close(handle);
  errno = saved;
}

OutputFile createOutputFile(const std::string& path, uint32_t attributes) {
  // What is there goes first, whatever it is (a read-only file of the last
  // version, a link, a second name of a file elsewhere); the new file is
  // made new, so nothing is written through a name that existed.
  struct stat existing {};
  if (lstat(path.c_str(), &existing) == 0) {
    if (S_ISDIR(existing.st_mode) || unlink(path.c_str()) != 0) return OutputFile();
  }
  OutputFile file(open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
  if (file && (attributes & kReadOnly) != 0) fchmod(file.get(), 0444);
  return file;
}

bool writeOutput(OutputFile& file, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t written = write(file.get(), data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

bool finishOutput(OutputFile& file, const FileTimes& times) {
  const timespec stamps[2] = {toTimespec(times.lastAccess), toTimespec(times.lastWrite)};
  (void)futimens(file.get(), stamps);
  return ::close(file.take()) == 0;
}

}  // namespace files
