/*
 * Fetches the tail of a remote archive, plans from it which byte ranges an update needs, and
 * fetches those ranges through the caller's writer. The tail grows backwards: a first request
 * brings the last bytes, and further ones are put in front when the directory or the manifest
 * starts earlier. The size and validators learned from the first answer go into each later
 * request, so the parts belong to one package. Manifest signatures are checked in the planning
 * step, not while fetching, so the plan has to be made before its ranges are fetched.
 */
#include "install/ranged_download.h"

#include <curl/curl.h>

#include <algorithm>

#include "extract/zip_directory.h"

namespace {

// More than this before the end, and the directory or the manifest is no
// longer worth holding in memory: the whole package comes instead.
constexpr uint64_t kLongestEnd = 16u << 20;

// Gives the local reasons for taking the whole package the same source and cause as a range error
// from the transfer, so callers have one case to test and find the reason in `whole`.
Result wholeInstead(std::string& whole, std::string why) {
  whole = std::move(why);
  return Result::failure(ErrorCode::kTransferFailed, curl_easy_strerror(CURLE_RANGE_ERROR), ErrorSource::kCurl,
                         CURLE_RANGE_ERROR);
}

// A sink that gathers the body into `bytes`, at most `limit` of them.
DownloadSink gatheredInto(std::string& bytes, size_t limit) {
  // The sink refers to `bytes`, which must outlive the transfer. It appends before testing, so a
  // refused body can leave more than `limit` bytes there.
  return {[&bytes, limit](const char* data, size_t size) {
            bytes.append(data, size);
            return bytes.size() <= limit;
          },
          {}};
}

// What a range that failed means: the server's refusal is a reason for the
// whole package, anything else the download's failure.
Result rangeFailed(Result failed, std::string& whole) {
  if (failed.source == ErrorSource::kCurl && failed.cause == CURLE_RANGE_ERROR) {
    whole = "the server did not answer with the part asked for of the same package";
  }
  return failed;
}

// The bytes [first, end.offset) put before those held.
Result fetchBefore(const std::string& url, uint64_t first, PackageEnd& end, std::string& whole,
                   const DownloadProgress& progress, const LogLine& log, DownloadOptions options) {
  // With a package of 1000000 bytes held from 934464, a `first` of 900000 asks for 900000-934463,
  // both ends included. The limit counts everything from `first` to the package's end, not just
  // the new part.
  if (first >= end.offset) return Result::success();
  if (end.packageSize - first > kLongestEnd) return wholeInstead(whole, "its directory is too large to fetch apart");
  std::string before;
  options.part = {static_cast<int64_t>(first), static_cast<int64_t>(end.offset - 1)};
  options.kept = {0, static_cast<int64_t>(end.packageSize), end.etag, end.lastModified};
  options.identified = {};
  Result got = downloadFile(url, gatheredInto(before, kLongestEnd), progress, log, options);
  if (!got.ok()) return rangeFailed(std::move(got), whole);
  // Bytes and offset change together: byte 0 of `bytes` must remain the package's byte `offset`,
  // as later positions are computed from that.
  end.bytes.insert(0, before);
  end.offset = first;
  return Result::success();
}

}  // namespace

Result fetchPackageEnd(const std::string& url, PackageEnd& end, std::string& whole, const DownloadProgress& progress,
                       const LogLine& log, const DownloadOptions& options) {
  end = PackageEnd();
  DownloadOptions asked = options;
  asked.part = {-1, kPackageEndBytes};
  asked.kept = {};
  int64_t size = -1;
  asked.identified = [&](const std::string& etag, const std::string& lastModified, int64_t fileSize) {
    end.etag = etag;
    end.lastModified = lastModified;
    size = fileSize;
  };
  Result got = downloadFile(url, gatheredInto(end.bytes, kPackageEndBytes), progress, log, asked);
  if (!got.ok()) {
    if (got.source == ErrorSource::kCurl && got.cause == CURLE_RANGE_ERROR) whole = "the server gives no ranges of it";
    return got;
  }
  if (end.etag.empty() && end.lastModified.empty()) return wholeInstead(whole, "no validator to ask for its ranges");
  // The size stays -1 unless the answer's identification sets it, and -1 is below any length, so
  // an unknown size ends here before the subtraction below could wrap.
  if (size < static_cast<int64_t>(end.bytes.size())) return wholeInstead(whole, "its size is not known");
  end.packageSize = static_cast<uint64_t>(size);
  end.offset = end.packageSize - end.bytes.size();

  const std::optional<ZipEnd> zipEnd = readZipEnd(end.bytes, end.offset, end.packageSize);
  if (!zipEnd) return wholeInstead(whole, "its end does not read as an archive's");
  if (Result more = fetchBefore(url, zipEnd->directoryOffset, end, whole, progress, log, options); !more.ok()) {
    return more;
  }
  // Package positions become positions in `bytes` by subtracting the offset: a directory at 960000
  // in bytes held from 934464 starts at 25536. The fetch above ensures that the difference is not
  // negative.
  std::optional<std::vector<EntrySpan>> spans = readZipSpans(
      std::string_view(end.bytes).substr(static_cast<size_t>(zipEnd->directoryOffset - end.offset),
                                         static_cast<size_t>(zipEnd->directorySize)),
      *zipEnd);
  if (!spans || spans->empty()) return wholeInstead(whole, "its directory does not read");
  end.spans = std::move(*spans);
  const EntrySpan& manifest = end.spans.back();
  if (manifest.name != kReleaseManifestName || !manifest.stored) {
    return wholeInstead(whole, "its last entry is no stored release manifest");
  }
  if (Result more = fetchBefore(url, manifest.offset, end, whole, progress, log, options); !more.ok()) return more;
  // The text is only a view, so it is taken after the last fetch that can move `bytes`, and copied
  // into the result.
  const std::optional<std::string_view> text = storedEntryData(end.bytes, end.offset, manifest);
  if (!text || text->size() > kMaxReleaseManifestBytes) return wholeInstead(whole, "its release manifest does not read");
  end.manifestText = std::string(*text);
  return Result::success();
}

UpdatePlan planFromEnd(const PackageEnd& end, const std::optional<std::string>& installed,
                       const std::vector<ReleaseKey>& keys, const DiskDigest& onDisk) {
  std::string why;
  const std::optional<ReleaseManifest> release = readReleaseManifest(end.manifestText, why);
  if (!release || !signedByKnownKey(*release, keys, why)) {
    UpdatePlan plan;
    plan.whole = WholeDownload::kReleaseUnverified;
    return plan;
  }
  // Three cases reach the plan: no installed manifest stays absent, an unreadable one becomes an
  // empty unverified manifest, and a readable one is verified only if a known key signed it.
  std::optional<ReleaseManifest> before = installed ? readReleaseManifest(*installed, why) : std::nullopt;
  const bool verified = before && signedByKnownKey(*before, keys, why);
  if (installed && !before) before = ReleaseManifest();  // there, but not one
  return planUpdate(*release, before, verified, end.spans, end.packageSize, onDisk);
}

Result fetchRanges(const std::string& url, const PackageEnd& end, const std::vector<ByteRange>& ranges,
                   uint64_t& done, const PackageWriter& write, std::string& whole, const DownloadProgress& progress,
                   const LogLine& log, const DownloadOptions& options) {
  uint64_t total = 0;
  for (const ByteRange& range : ranges) total += range.last - range.first + 1;
  // The single transfer's percentage is ignored in favour of `done` over all ranges. Without a
  // callback the answer is true, so the transfer goes on.
  const DownloadProgress overall = [&](int32_t) {
    return !progress || progress(total == 0 ? 100 : static_cast<int32_t>(std::min(done, total) * 100 / total));
  };
  uint64_t before = 0;  // the ranges' bytes ahead of this one
  for (const ByteRange& range : ranges) {
    const uint64_t length = range.last - range.first + 1;
    // For ranges 0-99 and 200-299 with 150 bytes done, the first is skipped as complete and the
    // second has 50 held, so writing resumes at 250. Comparing first keeps the unsigned
    // subtraction from wrapping.
    const uint64_t held = done > before ? std::min(done - before, length) : 0;
    before += length;
    if (held == length) continue;
    DownloadOptions asked = options;
    asked.part = {static_cast<int64_t>(range.first), static_cast<int64_t>(range.last)};
    asked.kept = {static_cast<int64_t>(held), static_cast<int64_t>(end.packageSize), end.etag, end.lastModified};
    asked.identified = {};
    uint64_t at = range.first + held;
    const DownloadSink sink{[&](const char* data, size_t size) {
                              // Both counters advance only after a successful write, so after a
                              // failure `done` still tells the caller how many bytes the writer
                              // accepted, and a later call can resume from it.
                              if (!write(at, data, size)) return false;
                              at += size;
                              done += size;
                              return true;
                            },
                            {}};
    Result got = downloadFile(url, sink, overall, log, asked);
    if (!got.ok()) return rangeFailed(std::move(got), whole);
  }
  // All there, also when nothing was to be fetched.
  if (progress) progress(100);
  return Result::success();
}
