// An update by ranges of the package: its end first (the release manifest
// and the directory), then only the entries the installation does not hold
// as they are, each written where it lies in the package. What is not
// fetched stays a hole the extraction never reads. Portable: the bytes go
// wherever the caller's writer puts them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/log_line.h"
#include "base/result.h"
#include "release/release_manifest.h"
#include "release/update_plan.h"
#include "service/download.h"

// The first request asks for this many of the package's last bytes: the
// directory and the manifest of a product of a few hundred files fit.
inline constexpr int64_t kPackageEndBytes = 64 * 1024;

// The package's end as fetched.
struct PackageEnd {
  uint64_t packageSize = 0;
  uint64_t offset = 0;  // where `bytes` start in the package
  std::string bytes;    // from the manifest entry or the directory, whichever comes first, to the end
  std::string etag;     // the package's validators, which every range is asked under
  std::string lastModified;
  std::vector<EntrySpan> spans;  // every entry's, in directory order
  std::string manifestText;      // the last entry's, when it is a stored release manifest
};

// Writes `size` bytes at `offset` of the package file; false stops.
using PackageWriter = std::function<bool(uint64_t offset, const char* data, size_t size)>;

// Fetches the end of the package at `url` (one request; a second when the
// directory or the manifest starts before what the first brought). Fails
// as downloadFile does; where the whole package should be downloaded
// instead (no ranges, another file answered, an end that does not read as
// an archive whose last entry is a stored release manifest) `whole` says
// why and the failure's cause is CURLE_RANGE_ERROR.
Result fetchPackageEnd(const std::string& url, PackageEnd& end, std::string& whole, const DownloadProgress& progress,
                       const LogLine& log, const DownloadOptions& options);

// The plan over the installation whose release manifest reads `installed`
// (none: there is no file), judged with `keys`: the package's manifest must
// verify, and the installed one too, before anything is kept.
UpdatePlan planFromEnd(const PackageEnd& end, const std::optional<std::string>& installed,
                       const std::vector<ReleaseKey>& keys, const DiskDigest& onDisk);

// Fetches `ranges` of the package `end` describes, in order, each asked
// under its validators and written through `write`; the first `done` of
// their bytes (counted in that order) are held already, and `done` grows as
// more arrive. `progress` is told the percentage of all the ranges' bytes.
// Fails as fetchPackageEnd does, `whole` saying why when the package
// changed or the server stopped giving ranges.
Result fetchRanges(const std::string& url, const PackageEnd& end, const std::vector<ByteRange>& ranges,
                   uint64_t& done, const PackageWriter& write, std::string& whole, const DownloadProgress& progress,
                   const LogLine& log, const DownloadOptions& options);
