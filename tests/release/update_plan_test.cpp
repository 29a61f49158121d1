// Which entries an update keeps and which it fetches by ranges, and when it
// downloads the whole package instead.
#include "release/update_plan.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

Sha256Digest digestOf(const std::string& text) {
  Sha256Digest digest{};
  sha256Of(text, digest);
  return digest;
}

// A std::map is walked in name order, so the entries come out sorted by byte value, capitals
// first: Korvane.exe stands before data/config.ini. The expected lists and the span positions
// below rely on that order.
ReleaseManifest manifestOf(const std::map<std::string, std::string>& files) {
  ReleaseManifest manifest;
  manifest.product = "Korvane";
  for (const auto& [name, bytes] : files) manifest.entries.push_back({name, bytes.size(), digestOf(bytes)});
  return manifest;
}

// An entry is kept only when the release, the installed manifest and the file on disk all agree.
// data/config.ini is the same in both manifests but was edited on disk, so it must be fetched.
TEST(UpdatePlan, KeepsOnlyWhatIsInstalledByteForByte) {
  const std::map<std::string, std::string> before = {
      {"Korvane.exe", "old program"}, {"data/core.pak", "core"}, {"data/config.ini", "config"},
      {"readme.txt", "readme"},       {"old.dll", "gone in the release"}};
  const std::map<std::string, std::string> after = {
      {"Korvane.exe", "new program"}, {"data/core.pak", "core"}, {"data/config.ini", "config"},
      {"readme.txt", "readme"},       {"lib/new.dll", "new"}};
  // On disk: config.ini changed since it was installed, readme.txt gone.
  const std::map<std::string, std::string> disk = {
      {"Korvane.exe", "old program"}, {"data/core.pak", "core"}, {"data/config.ini", "edited"},
      {"old.dll", "gone in the release"}};
  // A missing file is reported as no digest, which is not the same as a digest that differs;
  // readme.txt takes this way.
  const DiskDigest onDisk = [&](const std::string& name) -> std::optional<Sha256Digest> {
    const auto found = disk.find(name);
    if (found == disk.end()) return std::nullopt;
    return digestOf(found->second);
  };
  // The package: 1 MB entries in the manifest's (name) order, the data 20 MB.
  std::vector<EntrySpan> spans;
  uint64_t offset = 0;
  for (const auto& [name, bytes] : after) {
    // The one kept entry is by far the largest, so the 4 MB to fetch stay well below half of the
    // 24 MB package and the plan does not turn into a whole download.
    const uint64_t length = name == "data/core.pak" ? 20u << 20 : 1u << 20;
    spans.push_back({name, offset, length});
    offset += length;
  }
  const uint64_t size = offset + 4096;  // the directory and the manifest

  const UpdatePlan plan = planUpdate(manifestOf(after), manifestOf(before), true, spans, size, onDisk);
  EXPECT_EQ(plan.whole, WholeDownload::kNo);
  EXPECT_EQ(plan.kept, (std::vector<std::string>{"data/core.pak"}));
  EXPECT_EQ(plan.fetched,
            (std::vector<std::string>{"Korvane.exe", "data/config.ini", "lib/new.dll", "readme.txt"}))
      << "changed, changed on disk, new, missing on disk; never what the release no longer has";
  // Korvane.exe and data/config.ini lie side by side, lib/new.dll and
  // readme.txt too; data/core.pak between them.
  const std::vector<EntrySpan>& s = spans;
  // Both ends of a range are inclusive, hence the - 1. The first runs from 0 to 2097151, the
  // second from 23068672 to 25165823, with the 20 MB of data/core.pak left out between them.
  EXPECT_EQ(plan.ranges, (std::vector<ByteRange>{{s[0].offset, s[1].offset + s[1].length - 1},
                                                  {s[3].offset, s[4].offset + s[4].length - 1}}));
  EXPECT_EQ(plan.fetchedBytes, 4u << 20);
}

TEST(UpdatePlan, DownloadsTheWholePackageWhenRangesCannotServe) {
  const std::map<std::string, std::string> files = {{"Korvane.exe", "program"}, {"data/a.pak", "a"},
                                                    {"data/b.pak", "b"}};
  const ReleaseManifest release = manifestOf(files);
  // Always answers with the release's own content, so in the cases using it a difference can come
  // only from the installed manifest. A name outside files would make at() throw.
  const DiskDigest same = [&](const std::string& name) -> std::optional<Sha256Digest> {
    return digestOf(files.at(name));
  };
  const DiskDigest nothing = [](const std::string&) -> std::optional<Sha256Digest> { return std::nullopt; };
  // Three entries of 150000 bytes in a package of 600000. One changed entry is a quarter and is
  // fetched by ranges; all three are at least 450000, over half, so the whole package is taken.
  const std::vector<EntrySpan> spans = {{"Korvane.exe", 0, 150000}, {"data/a.pak", 200000, 150000},
                                        {"data/b.pak", 400000, 150000}};
  std::map<std::string, std::string> changed = files;
  changed["Korvane.exe"] = "older program";
  const struct {
    const char* what;
    std::optional<ReleaseManifest> installed;
    bool verified;
    std::vector<EntrySpan> spans;
    DiskDigest onDisk;
    WholeDownload whole;
  } cases[] = {
      {"a repair: everything kept", release, true, spans, same, WholeDownload::kNo},
      {"nothing installed", std::nullopt, true, spans, same, WholeDownload::kNothingInstalled},
      {"an installed manifest that does not verify", release, false, spans, same,
       WholeDownload::kInstalledUnverified},
      {"an entry the directory does not place", manifestOf(changed), true,
       {spans[1], spans[2]}, same, WholeDownload::kEntryWithoutSpan},
      {"every file changed on disk", release, true, spans, nothing, WholeDownload::kMoreThanHalf},
      {"one entry of three changed", manifestOf(changed), true, spans, same, WholeDownload::kNo},
  };
  for (const auto& c : cases) {
    // Only the choice between ranges and the whole package is checked here; what is kept and
    // fetched is the test above.
    const UpdatePlan plan = planUpdate(release, c.installed, c.verified, c.spans, 600000, c.onDisk);
    EXPECT_EQ(plan.whole, c.whole) << c.what << ": " << wholeDownloadText(plan.whole);
  }
}

// The limit itself no longer joins. With a ending at byte 9 and b starting at 10 + kJoinedGap - 1,
// the gap is kJoinedGap - 1 bytes and one range ends at kJoinedGap + 18; one byte more gives two
// ranges. Spans may come unsorted, and an empty one has to be dropped, since it has no last byte
// to name.
TEST(UpdatePlan, JoinsNeighboursLessThanTheGapApart) {
  const struct {
    const char* what;
    std::vector<EntrySpan> spans;
    std::vector<ByteRange> ranges;
  } cases[] = {
      {"side by side", {{"a", 0, 10}, {"b", 10, 10}}, {{0, 19}}},
      {"a gap one short of the limit", {{"a", 0, 10}, {"b", 10 + kJoinedGap - 1, 10}}, {{0, kJoinedGap + 18}}},
      {"a gap of the limit", {{"a", 0, 10}, {"b", 10 + kJoinedGap, 10}},
       {{0, 9}, {10 + kJoinedGap, 19 + kJoinedGap}}},
      {"out of order", {{"b", 100, 10}, {"a", 0, 10}}, {{0, 109}}},
      {"an empty span", {{"a", 0, 0}, {"b", 1000000, 5}}, {{1000000, 1000004}}},
      {"nothing", {}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(joinedRanges(c.spans), c.ranges) << c.what;
}

}  // namespace
