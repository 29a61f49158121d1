// What identifies a download kept for the next run, and when that run goes
// on from it.
#include "install/kept_download.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A record that passes every check, which the tests below copy and then spoil in one respect at a
// time. It sets an etag but no lastModified, so the etag is its only validator, and the quotes are
// part of the etag's value.
KeptDownload sample() {
  KeptDownload kept;
  kept.address = "https://dl.example.com/products/korvane-9.3.0.zip";
  kept.version = "9.3.0";
  kept.etag = "\"65b2c3d4-648e3b\"";
  kept.size = 6590011;
  kept.savedAt = 1798800000;
  return kept;
}

TEST(KeptDownload, ReadsBackWhatItKeepsAndNothingElse) {
  const KeptDownload kept = sample();
  const std::string text = keptDownloadText(kept);
  const std::optional<KeptDownload> back = readKeptDownload(text);
  // Stops the test here if the text is refused, since the lines below dereference the optional.
  ASSERT_TRUE(back);
  EXPECT_EQ(back->address, kept.address);
  EXPECT_EQ(back->version, kept.version);
  EXPECT_EQ(back->etag, kept.etag);
  EXPECT_EQ(back->lastModified, "");
  EXPECT_EQ(back->size, kept.size);
  EXPECT_EQ(back->savedAt, kept.savedAt);

  // Swaps the first occurrence of a piece of the written text. The piece must be there exactly as
  // written: if find returns npos, replace throws std::out_of_range, so a change to the format
  // shows up here too.
  const auto replaced = [&](const std::string& from, const std::string& to) {
    std::string changed = text;
    changed.replace(changed.find(from), from.size(), to);
    return changed;
  };
  // Each text is one edit away from the good one, apart from the empty one, so a refusal can be
  // put down to that edit. Cutting the last character takes only the final newline, which is
  // enough to make the record count as incomplete.
  const struct {
    const char* what;
    std::string text;
  } refused[] = {
      {"empty", ""},
      {"another kind", replaced("korvane download 1", "korvane download 2")},
      {"the last line cut", text.substr(0, text.size() - 1)},
      {"a line missing", replaced("version 9.3.0\n", "")},
      {"a line more", text + "size 1\n"},
      {"lines out of order", replaced("size 6590011\nsaved 1798800000\n", "saved 1798800000\nsize 6590011\n")},
      {"a size that is none", replaced("size 6590011", "size 6.5M")},
      {"a time that is none", replaced("saved 1798800000", "saved yesterday")},
      {"no validator", replaced("etag \"65b2c3d4-648e3b\"", "etag ")},
      {"no address", replaced("address https://dl.example.com/products/korvane-9.3.0.zip", "address ")},
      {"a carriage return", replaced("9.3.0\n", "9.3.0\r\n")},
  };
  for (const auto& c : refused) EXPECT_FALSE(readKeptDownload(c.text)) << c.what;
}

// An update by ranges keeps which ranges it fetches and how far it got.
TEST(KeptDownload, KeepsTheRangesOfAnUpdateAndHowFarItGot) {
  KeptDownload kept = sample();
  kept.ranges = {{100, 199}, {5000, 5099}};
  // Both ends of a range are included, so these two hold 100 bytes each. 150 bytes held means the
  // first is complete and the second is half done.
  kept.rangesHeld = 150;
  const std::string text = keptDownloadText(kept);
  // The newline in front makes sure that the entry starts a line of its own.
  EXPECT_NE(text.find("\nranges 150 100-199 5000-5099\n"), std::string::npos) << text;
  const std::optional<KeptDownload> back = readKeptDownload(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->ranges, kept.ranges);
  EXPECT_EQ(back->rangesHeld, 150);
  EXPECT_TRUE(readKeptDownload(keptDownloadText(sample()))->ranges.empty()) << "a whole download has none";

  const std::string line = "ranges 150 100-199 5000-5099\n";
  const auto withRanges = [&](const std::string& ranges) {
    std::string changed = text;
    changed.replace(changed.find(line), line.size(), ranges);
    return changed;
  };
  // In turn: no range at all, 201 bytes held of 200, ranges out of order, ranges that overlap from
  // 150 to 199, an end before its start, a negative count, a missing end and a trailing space.
  for (const char* refused : {"ranges 150\n", "ranges 201 100-199 5000-5099\n", "ranges 0 5000-5099 100-199\n",
                              "ranges 0 100-199 150-300\n", "ranges 0 199-100\n", "ranges -1 100-199\n",
                              "ranges 0 100-\n", "ranges 0 100-199 \n"}) {
    EXPECT_FALSE(readKeptDownload(withRanges(refused))) << refused;
  }
}

TEST(KeptDownload, GoesOnOnlyWithTheSameReleaseWithinAWeek) {
  const KeptDownload kept = sample();
  // The time is passed in rather than read from a clock, so the age limits can be tested to the
  // second.
  const int64_t now = kept.savedAt + 3600;
  const std::string address = kept.address;
  KeptDownload unsized = kept;
  // -1 stands for a size that was never announced; the bytes held then have no total to be
  // measured against.
  unsized.size = -1;
  const struct {
    const char* what;
    std::optional<KeptDownload> kept;
    int64_t held;
    std::string address;
    std::string version;
    int64_t now;
    KeptVerdict verdict;
  } cases[] = {
      {"the same release, an hour on", kept, 1000, address, "9.3.0", now, KeptVerdict::kGoOn},
      {"a size never announced", unsized, 1000, address, "9.3.0", now, KeptVerdict::kGoOn},
      {"all of it held", kept, kept.size, address, "9.3.0", now, KeptVerdict::kGoOn},
      {"nothing kept", std::nullopt, 1000, address, "9.3.0", now, KeptVerdict::kNone},
      {"no bytes held", kept, 0, address, "9.3.0", now, KeptVerdict::kNone},
      {"another version", kept, 1000, address, "9.3.1", now, KeptVerdict::kAnotherRelease},
      {"no version announced", kept, 1000, address, "", now, KeptVerdict::kAnotherRelease},
      {"another address", kept, 1000, address + "?mirror", "9.3.0", now, KeptVerdict::kAnotherRelease},
      {"a week to the second", kept, 1000, address, "9.3.0", kept.savedAt + kKeptDownloadSeconds, KeptVerdict::kGoOn},
      {"a week and a second", kept, 1000, address, "9.3.0", kept.savedAt + kKeptDownloadSeconds + 1,
       KeptVerdict::kTooOld},
      {"saved after now", kept, 1000, address, "9.3.0", kept.savedAt - 1, KeptVerdict::kTooOld},
      {"more held than the package has", kept, kept.size + 1, address, "9.3.0", now, KeptVerdict::kTooLarge},
  };
  // Every row differs from the first in a single value, so that value alone accounts for its
  // verdict.
  for (const auto& c : cases) {
    EXPECT_EQ(judgeKeptDownload(c.kept, c.held, c.address, c.version, c.now), c.verdict) << c.what;
  }
}

}  // namespace
