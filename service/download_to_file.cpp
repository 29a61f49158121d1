#include "service/download_to_file.h"

#include <cstdio>

#include "base/scoped.h"

Result downloadToFile(const std::string& url, const std::string& path, const DownloadProgress& progress,
                      const LogLine& log, const DownloadOptions& options) {
  // Opened on the first chunk, so that a transfer failing before any body
  // leaves nothing behind; closed before the answer is given.
  ScopedFile file;
  // Bytes kept from an earlier download are in the file already: appended to.
  const char* firstMode = options.kept.held > 0 ? "ab" : "wb";
  const DownloadSink toFile{[&](const char* data, size_t size) {
                              if (!file) file.reset(std::fopen(path.c_str(), firstMode));
                              return file && std::fwrite(data, 1, size, file.get()) == size;
                            },
                            [&] {
                              file.reset(std::fopen(path.c_str(), "wb"));
                              return static_cast<bool>(file);
                            }};
  Result result = downloadFile(url, toFile, progress, log, options);
  file.reset();
  return result;
}
