// One address streamed into a file, through a line that may break: the
// download goes on from the bytes it has (service/resume.h says how), and
// gives up only after a row of tries that bring nothing new. Blocks until
// the file is whole, given up on, or stopped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "base/log_line.h"
#include "base/result.h"
#include "service/proxy.h"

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

// Redirects a download follows at most: a package is where the answer says,
// or a hop or two from there.
inline constexpr long kMaxDownloadRedirects = 5;

// How one download goes besides its address.
struct DownloadOptions {
  // A try that receives nothing for this long is a broken one.
  int stallSeconds = 60;
  // The waits between tries last at most this long (resume.h's, or the
  // server's Retry-After); -1: as long as they say.
  int longestWaitMs = -1;
  // Tests: the routes to take instead of those the user's settings name.
  std::optional<ProxyRoutes> routesForTesting;
  // Where redirects may lead: https on one of these (version_check.h:
  // isOnPackageHost); empty: the built-in package hosts.
  std::string redirectHosts;
  // Bytes an earlier download kept, which the sink holds already: the
  // download goes on from them (If-Range with their validator), or the sink
  // is restarted when the server sends the whole file instead.
  struct Kept {
    int64_t held = 0;
    int64_t size = -1;
    std::string etag;
    std::string lastModified;
  } kept;
  // Only bytes `first` to `last` of the file (first -1: its last `last`
  // bytes); last -1: the whole file. kept.held then counts bytes of the
  // part, kept.size is the file's, and its validators (when any) name the
  // file the part must be of. An answer that is not that part of that file
  // (a 200: the server ignores ranges, or the file changed) is not taken:
  // the download stops with CURLE_RANGE_ERROR.
  struct Part {
    int64_t first = -1;
    int64_t last = -1;
  } part;
  // Told, for each answer whose body is taken, what identifies the file:
  // its validators and its size (-1: unknown).
  std::function<void(const std::string& etag, const std::string& lastModified, int64_t size)> identified;
};

// Downloads `url` into `sink`, telling `progress` (when set) how far it got.
// The sink is given the body as it arrives, so that a download failing
// before any body hands it nothing. Succeeds, or fails with
// kTransferFailed, libcurl's code beneath and its text, after one line
// "curl_easy_perform() failed: <text>" on standard error. Redirects are
// followed, at most kMaxDownloadRedirects, to https addresses on the
// redirect hosts only; one anywhere else ends the download before it is
// asked for (CURLE_UNSUPPORTED_PROTOCOL, as libcurl ends one to http).
// Goes through the first proxy the user's settings name for `url`. `log` is
// told of each try, on one line.
Result downloadFile(const std::string& url, const DownloadSink& sink, const DownloadProgress& progress = {},
                    const LogLine& log = {}, const DownloadOptions& options = {});
