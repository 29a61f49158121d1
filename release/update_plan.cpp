#include "release/update_plan.h"

#include <algorithm>
#include <unordered_map>

std::vector<ByteRange> joinedRanges(std::vector<EntrySpan> spans) {
  std::sort(spans.begin(), spans.end(), [](const EntrySpan& a, const EntrySpan& b) { return a.offset < b.offset; });
  std::vector<ByteRange> ranges;
  for (const EntrySpan& span : spans) {
    if (span.length == 0) continue;
    const uint64_t last = span.offset + span.length - 1;
    if (!ranges.empty() && span.offset <= ranges.back().last + kJoinedGap) {
      ranges.back().last = std::max(ranges.back().last, last);
    } else {
      ranges.push_back({span.offset, last});
    }
  }
  return ranges;
}

UpdatePlan planUpdate(const ReleaseManifest& release, const std::optional<ReleaseManifest>& installed,
                      bool installedVerified, const std::vector<EntrySpan>& spans, uint64_t packageSize,
                      const DiskDigest& onDisk) {
  UpdatePlan plan;
  if (!installed) {
    plan.whole = WholeDownload::kNothingInstalled;
    return plan;
  }
  if (!installedVerified) {
    plan.whole = WholeDownload::kInstalledUnverified;
    return plan;
  }
  std::unordered_map<std::string, const ReleaseEntry*> before;
  for (const ReleaseEntry& entry : installed->entries) before.emplace(entry.name, &entry);
  std::unordered_map<std::string, const EntrySpan*> where;
  for (const EntrySpan& span : spans) where.emplace(span.name, &span);
  std::vector<EntrySpan> wanted;
  for (const ReleaseEntry& entry : release.entries) {
    const auto was = before.find(entry.name);
    if (was != before.end() && was->second->digest == entry.digest && was->second->size == entry.size) {
      const std::optional<Sha256Digest> now = onDisk(entry.name);
      if (now && *now == entry.digest) {
        plan.kept.push_back(entry.name);
        continue;
      }
    }
    const auto span = where.find(entry.name);
    if (span == where.end()) {
      plan = UpdatePlan();
      plan.whole = WholeDownload::kEntryWithoutSpan;
      return plan;
    }
    plan.fetched.push_back(entry.name);
    wanted.push_back(*span->second);
  }
  plan.ranges = joinedRanges(std::move(wanted));
  for (const ByteRange& range : plan.ranges) plan.fetchedBytes += range.last - range.first + 1;
  if (plan.fetchedBytes * 2 > packageSize) plan.whole = WholeDownload::kMoreThanHalf;
  return plan;
}

const char* wholeDownloadText(WholeDownload reason) {
  switch (reason) {
    case WholeDownload::kNo: return "by ranges";
    case WholeDownload::kNothingInstalled: return "no release installed";
    case WholeDownload::kInstalledUnverified: return "the installed release's manifest does not verify";
    case WholeDownload::kReleaseUnverified: return "the package's manifest does not verify";
    case WholeDownload::kEntryWithoutSpan: return "the package's directory does not place every entry";
    case WholeDownload::kMoreThanHalf: return "more than half of the package changed";
  }
  return "";
}
