// An update by ranges against the stand-in: the package's end and what it
// places, the ranges written where they lie and gone on with where a line
// broke, and the answers that send the caller to the whole package.
#include "install/ranged_download.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/standin_client.h"

namespace {

constexpr size_t kBlobSize = 300000;

class RangedDownload : public standin::Test {
 protected:
  void SetUp() override {
    standin::Test::SetUp();
    options.longestWaitMs = 0;  // the waits between tries are the policy's business
  }

  // fetchRanges of the stand-in's blob into `package`, `done` bytes held.
  Result fetch(const std::vector<ByteRange>& ranges, uint64_t& done) {
    PackageEnd blob;
    blob.packageSize = kBlobSize;
    blob.etag = "\"blob-" + std::to_string(kBlobSize) + "\"";
    whole.clear();
    const PackageWriter write = [this](uint64_t offset, const char* data, size_t size) {
      if (offset + size > package.size()) return false;
      package.replace(offset, size, data, size);
      return true;
    };
    return fetchRanges(standin::httpsUrl("/blob/" + std::to_string(kBlobSize)), blob, ranges, done, write, whole,
                       {}, {}, options);
  }

  DownloadOptions options;
  std::string package = std::string(kBlobSize, '\0');
  std::string whole;
};

TEST_F(RangedDownload, BringsEachRangeWhereItLiesAndGoesOnWhereALineBroke) {
  const std::string blob = standin::blob(kBlobSize);
  const std::vector<ByteRange> ranges = {{1000, 60999}, {200000, 249999}, {299990, 299999}};
  const struct {
    const char* scenario;
    uint64_t held;  // of the ranges' bytes, in order, before the fetch
    const char* firstRange;
  } cases[] = {
      {"package=ok", 0, "bytes=1000-60999"},
      {"package=ok", 20000, "bytes=21000-60999"},                 // part of the first range kept
      {"package=ok", 60000 + 30000, "bytes=230000-249999"},       // the first whole, the second half
      {"package=cut&after=15000", 0, "bytes=1000-60999"},         // every answer cut: each goes on
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.scenario) + ", " + std::to_string(c.held) + " held");
    standin::reset();
    standin::setScenario(c.scenario);
    package.assign(kBlobSize, '\0');
    uint64_t done = c.held;
    const Result got = fetch(ranges, done);
    ASSERT_TRUE(got.ok()) << got.text;
    EXPECT_EQ(done, 110010u);
    EXPECT_EQ(standin::recorded("header:Range", 0), c.firstRange);
    EXPECT_EQ(standin::recorded("header:If-Range", 0), "\"blob-300000\"");
    // What was held is not asked for again; everything else is the blob's.
    uint64_t before = 0;
    for (const ByteRange& range : ranges) {
      const uint64_t length = range.last - range.first + 1;
      const uint64_t skipped = c.held > before ? std::min(c.held - before, length) : 0;
      EXPECT_EQ(package.substr(range.first + skipped, length - skipped), blob.substr(range.first + skipped, length - skipped));
      EXPECT_EQ(package.substr(range.first, skipped), std::string(skipped, '\0'));
      before += length;
    }
    EXPECT_EQ(package.substr(61000, 200000 - 61000), std::string(200000 - 61000, '\0')) << "nothing between";
  }
}

// Whatever is not the part asked for (an error page too) sends for the
// whole package, which the package check judges as ever.
TEST_F(RangedDownload, AServerWithoutRangesOrAChangedPackageSendsForTheWholeOne) {
  for (const char* scenario : {"package=no_ranges", "package=etag_changed&after=5000", "package=not_found"}) {
    SCOPED_TRACE(scenario);
    standin::reset();
    standin::setScenario(scenario);
    uint64_t done = 0;
    const Result got = fetch({{1000, 60999}}, done);
    EXPECT_FALSE(got.ok());
    EXPECT_EQ(got.cause, CURLE_RANGE_ERROR);
    EXPECT_EQ(whole, "the server did not answer with the part asked for of the same package");
  }
}

TEST_F(RangedDownload, ThePackagesEndPlacesEveryEntry) {
  PackageEnd end;
  whole.clear();
  const Result got = fetchPackageEnd(standin::packageAddress(), end, whole, {}, {}, options);
  EXPECT_EQ(standin::recorded("header:Range", 0), "bytes=-" + std::to_string(kPackageEndBytes));
  ASSERT_FALSE(end.spans.empty()) << whole;
  uint64_t next = 0;
  for (const EntrySpan& span : end.spans) {
    EXPECT_EQ(span.offset, next) << span.name;
    next = span.offset + span.length;
  }
  EXPECT_LE(next, end.packageSize);
  EXPECT_FALSE(end.etag.empty());
#ifdef _WIN32
  // Our own package: its release manifest last, stored.
  ASSERT_TRUE(got.ok()) << whole;
  EXPECT_EQ(end.spans.back().name, kReleaseManifestName);
  EXPECT_EQ(end.manifestText.rfind("korvane release 1\n", 0), 0u) << end.manifestText;
#else
  // The stand-in's sample has none.
  EXPECT_FALSE(got.ok());
  EXPECT_EQ(whole, "its last entry is no stored release manifest");
#endif

  // A server that ignores the range sends for the whole package at once.
  standin::reset();
  standin::setScenario("package=no_ranges");
  whole.clear();
  EXPECT_FALSE(fetchPackageEnd(standin::packageAddress(), end, whole, {}, {}, options).ok());
  EXPECT_EQ(whole, "the server gives no ranges of it");
  EXPECT_EQ(standin::count(), 1);
}

}  // namespace
