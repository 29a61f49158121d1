#include "release/update_plan.h"

#include <algorithm>
#include <unordered_map>

std::vector<ByteRange> joinedRanges(std::vector<EntrySpan> spans) {
  std::vector<ByteRange> each;
  for (const EntrySpan& span : spans) {
    if (span.length > 0) each.push_back({span.offset, span.offset + span.length - 1});
  }
  std::sort(each.begin(), each.end(), [](const ByteRange& a, const ByteRange& b) { return a.first < b.first; });
  std::vector<ByteRange> ranges;
  for (const ByteRange& range : each) {
    if (!ranges.empty() && range.first <= ranges.back().last + kJoinedGap) {
      ranges.back().last = std::max(ranges.back().last, range.last);
    } else {
      ranges.push_back(range);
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
  // By name: where each is in its list.
  std::unordered_map<std::string, size_t> before;
  for (size_t i = 0; i < installed->entries.size(); ++i) before.emplace(installed->entries[i].name, i);
  std::unordered_map<std::string, size_t> where;
  for (size_t i = 0; i < spans.size(); ++i) where.emplace(spans[i].name, i);
  std::vector<EntrySpan> wanted;
  for (const ReleaseEntry& entry : release.entries) {
    const auto was = before.find(entry.name);
    const ReleaseEntry* had = was == before.end() ? nullptr : &installed->entries[was->second];
    if (had != nullptr && had->digest == entry.digest && had->size == entry.size) {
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
    wanted.push_back(spans[span->second]);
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
