// A package download that outlives its run: what identifies the bytes kept
// beside them, and whether the next run goes on from them. Portable.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "release/update_plan.h"

struct KeptDownload {
  std::string address;      // where it came from
  std::string version;      // the release announced for that address
  std::string etag;         // the answer's strong ETag, else empty
  std::string lastModified; // its Last-Modified, else empty
  int64_t size = -1;        // the whole package's size as announced; -1: unknown
  int64_t savedAt = 0;      // seconds since 1970 when it was last written
  // An update by ranges: the package's ranges it fetches, in order, and how
  // many of their bytes (counted in that order) are held. None: the whole
  // package, held from its first byte.
  std::vector<ByteRange> ranges;
  int64_t rangesHeld = 0;
};

// A run goes on from a kept download for a week at most: a release that
// stayed that long is likely replaced, and the bytes are no use to anyone.
inline constexpr int64_t kKeptDownloadSeconds = 7 * 24 * 3600;

// The identity as it is kept, and read back: one "name value" line each,
// the ranges last and only for an update by ranges ("ranges <held>
// <first>-<last>..."); none when the text is not one (a line missing or
// twice, a number that is none, no validator, a line break inside a value,
// ranges out of order or fewer bytes in them than held).
std::string keptDownloadText(const KeptDownload& kept);
std::optional<KeptDownload> readKeptDownload(std::string_view text);

enum class KeptVerdict {
  kGoOn,            // the same release from the same address: on from the bytes held
  kNone,            // nothing kept, or nothing that reads
  kAnotherRelease,  // another address or version: start over
  kTooOld,          // kept longer than kKeptDownloadSeconds (or dated ahead): start over
  kTooLarge,        // more bytes held than the package has: start over
};

// Whether a run that downloads `address` of `version` at `now` goes on from
// `held` bytes kept as `kept` says. A run that was announced no version
// never goes on: nothing says the bytes are of the release it will get.
KeptVerdict judgeKeptDownload(const std::optional<KeptDownload>& kept, int64_t held, const std::string& address,
                              const std::string& version, int64_t now);

// A few words for the log.
const char* keptVerdictText(KeptVerdict verdict);
