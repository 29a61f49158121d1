// A download into a file the call opens by its name: for the tests and the
// benchmarks, which look at what arrived. The installer makes and holds its
// package itself (service/download.h's sink). Portable.
#pragma once

#include <string>

#include "service/download.h"

// downloadFile into the file `path`, created (or emptied) on the first body
// byte, so that a download that fails before any body leaves no file; with
// options.kept, the file holds those bytes and is appended to (emptied when
// the server sends the whole file).
Result downloadToFile(const std::string& url, const std::string& path, const DownloadProgress& progress = {},
                      const LogLine& log = {}, const DownloadOptions& options = {});
