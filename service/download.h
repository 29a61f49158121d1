// One address streamed into a file, through a line that may break: the
// download goes on from the bytes it has (service/resume.h says how), and
// gives up only after a row of tries that bring nothing new. Blocks until
// the file is whole, given up on, or stopped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "base/log_line.h"
#include "base/result.h"

// Told the percentage (0..100) of the file held while its size is known,
// and asked whether to go on: false stops the download at once, also during
// a wait between tries, which then fails with libcurl's "Operation was
// aborted by an application callback". Also called, with -1, while nothing
// of a known size is moving, so that a stop is noticed during a slow
// connection, a stalled server or a wait too. A download that starts its
// file over reports lower percentages again.
using DownloadProgress = std::function<bool(int32_t percent)>;

// Where a download's body goes, in order. `restart` empties the target
// when the server sends the whole file again (it ignored the range, or the
// file changed); the body then starts over at its first byte. Either one's
// false stops the download with libcurl's write error.
struct DownloadSink {
  std::function<bool(const char* data, size_t size)> write;
  std::function<bool()> restart;
};

// Downloads `url` into the file `path`, telling `progress` (when set) how far
// it got. The file is created (or emptied) on the first body byte, so a
// download that fails before any body leaves no file. Succeeds, or fails
// with kTransferFailed, libcurl's code beneath and its text, after one line
// "curl_easy_perform() failed: <text>" on standard error. Redirects are
// followed to https addresses only. A try that receives nothing for the
// stall limit (60 s) is a broken one. Goes through the first proxy the
// user's settings name for `url`. `log` is told of each try, on one line.
Result downloadFile(const std::string& url, const std::string& path, const DownloadProgress& progress = {},
                    const LogLine& log = {});

// downloadFile into `sink` instead of a file the call opens by its name: for
// a caller that made (and holds) the file itself. Otherwise the same.
Result downloadFile(const std::string& url, const DownloadSink& sink, const DownloadProgress& progress = {},
                    const LogLine& log = {});

// Tests shorten the stall limit of downloadFile; 0 or less restores 60 s.
void setDownloadStallSecondsForTesting(int seconds);
// Tests shorten the waits between tries to at most `milliseconds`; less
// than 0 restores them.
void setDownloadWaitLimitForTesting(int milliseconds);
