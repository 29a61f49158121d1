// An update by ranges of the package: which of a release's entries the
// installed product already holds byte for byte, which must be fetched, and
// the ranges of the package that bring them; or why the whole package is
// downloaded instead. Decided from the two manifests, the package's central
// directory and what the files on disk hash to. Portable.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "crypto/sha256.h"
#include "release/release_manifest.h"

// Where one entry lies in the package: its local header through the end of
// its data.
struct EntrySpan {
  std::string name;
  uint64_t offset = 0;  // of the local header
  uint64_t length = 0;  // header, name, extra field and compressed data
  // As the central directory gives them.
  uint64_t compressedSize = 0;
  bool stored = false;
};

// One request's bytes: [first, last], both within the package.
struct ByteRange {
  uint64_t first = 0;
  uint64_t last = 0;
  bool operator==(const ByteRange& other) const { return first == other.first && last == other.last; }
};

// Ranges less than this apart are asked for as one: a second request costs
// more than the bytes between.
inline constexpr uint64_t kJoinedGap = 64 * 1024;

enum class WholeDownload {
  kNo,                     // by ranges
  kNothingInstalled,       // no installed manifest
  kInstalledUnverified,    // an installed manifest that does not read or verify
  kReleaseUnverified,      // the package's own manifest does not read or verify
  kEntryWithoutSpan,       // the directory does not place an entry the manifest lists
  kMoreThanHalf,           // more than half of the package would be fetched
};

struct UpdatePlan {
  WholeDownload whole = WholeDownload::kNo;
  std::vector<std::string> kept;     // installed as they are
  std::vector<std::string> fetched;  // by ranges, in the manifest's order
  std::vector<ByteRange> ranges;     // joined, by offset
  uint64_t fetchedBytes = 0;         // what the ranges bring
};

// The digest of the installed file `name` (as the archive names it) as it
// is on disk now; none when it is missing or cannot be read.
using DiskDigest = std::function<std::optional<Sha256Digest>(const std::string& name)>;

// The plan for `release` (a manifest that verified) over the installation
// `installed` (none: nothing, or nothing that verified, as `installedVerified`
// says). An entry is kept when the installed manifest names it with the same
// digest and the file on disk still hashes to it; every other one is
// fetched, by its span. The manifest's own entry (the package's last) is
// the caller's, read with the directory.
UpdatePlan planUpdate(const ReleaseManifest& release, const std::optional<ReleaseManifest>& installed,
                      bool installedVerified, const std::vector<EntrySpan>& spans, uint64_t packageSize,
                      const DiskDigest& onDisk);

// Spans joined into ranges wherever they are less than kJoinedGap apart,
// by offset; empty spans are left out.
std::vector<ByteRange> joinedRanges(std::vector<EntrySpan> spans);

// A few words for the log.
const char* wholeDownloadText(WholeDownload reason);
