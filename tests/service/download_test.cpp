// downloadFile against the stand-in: the file on disk, progress, failures,
// the limits that keep a bad server from hanging the installer, and a
// download that goes on where its line broke.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "service/download.h"
#include "service/download_to_file.h"
#include "service/http.h"
#include "service/resume.h"
#include "tests/support/scratch.h"
#include "tests/support/standin_client.h"

namespace {

constexpr char kDefaultError[] = "download failed";

class DownloadFile : public standin::Test {
 protected:
  // The waits between tries are the policy's business, tested apart; here
  // they would only make the cases slow.
  void SetUp() override {
    standin::Test::SetUp();
    options.longestWaitMs = 0;
  }

  // Downloads into the scratch folder: true when downloadFile succeeded.
  // Keeps its failure's text, what it printed on standard error and the
  // lines it told the log.
  bool download(const std::string& url, const std::string& path) {
    error = kDefaultError;
    testing::internal::CaptureStderr();
    const LogLine log = [this](std::string_view line) { logLines.emplace_back(line); };
    const Result result = downloadToFile(
        url, path,
        [this](int32_t percent) {
          if (percent >= 0) percents.push_back(percent);
          return !stopAt || percent < *stopAt;
        },
        log, options);
    diagnostics = testing::internal::GetCapturedStderr();
    if (!result.ok()) {
      error = result.text;
      EXPECT_EQ(result.code, ErrorCode::kTransferFailed);
      EXPECT_EQ(result.source, ErrorSource::kCurl);
      EXPECT_EQ(result.text, curl_easy_strerror(static_cast<CURLcode>(result.cause)));
    }
    return result.ok();
  }

  static std::string failureLine(CURLcode code) {
    return std::string("curl_easy_perform() failed: ") + curl_easy_strerror(code) + "\n";
  }

  ScratchFolder scratch;
  std::string target = scratch.file("package.zip");
  std::vector<int32_t> percents;
  std::optional<int32_t> stopAt;  // the progress function says stop from here on
  DownloadOptions options;
  std::string error;
  std::string diagnostics;
  std::vector<std::string> logLines;
};

// The package requests the stand-in answered, and the body bytes it sent.
struct Served {
  int requests = 0;
  long long bytes = 0;
};

Served served() {
  Served total;
  for (int i = 0; i < standin::count(); ++i) {
    if (standin::recorded("path", i).rfind("/_control", 0) == 0) continue;
    ++total.requests;
    total.bytes += std::stoll(standin::recorded("sent", i));
  }
  return total;
}

bool nonDecreasing(const std::vector<int32_t>& values) { return std::is_sorted(values.begin(), values.end()); }

TEST_F(DownloadFile, WritesTheBodyAndReportsPercentages) {
  const size_t size = 3 * 1024 * 1024 + 17;
  ASSERT_TRUE(download(standin::httpsUrl("/blob/" + std::to_string(size)), target));
  EXPECT_EQ(error, kDefaultError);  // untouched on success
  EXPECT_TRUE(readFile(target) == standin::blob(size)) << "downloaded bytes differ";
  ASSERT_FALSE(percents.empty());
  for (size_t i = 0; i < percents.size(); ++i) {
    EXPECT_GE(percents[i], 0);
    EXPECT_LE(percents[i], 100);
    if (i > 0) {
      EXPECT_GE(percents[i], percents[i - 1]);
    }
  }
  EXPECT_EQ(percents.back(), 100);
}

TEST_F(DownloadFile, StopsWhenTheProgressFunctionSaysSo) {
  // Paced, so the transfer is far from its end when it is told to stop.
  standin::setScenario("package=slow&piece=65536&delay_ms=40");
  stopAt = 10;
  ASSERT_FALSE(download(standin::packageAddress(), target));
  EXPECT_EQ(error, curl_easy_strerror(CURLE_ABORTED_BY_CALLBACK));
  // Nothing more was asked once it said stop.
  ASSERT_FALSE(percents.empty());
  EXPECT_GE(percents.back(), 10);
  EXPECT_EQ(std::count_if(percents.begin(), percents.end(), [](int32_t p) { return p >= 10; }), 1);
}

TEST_F(DownloadFile, OverwritesAnExistingFileFromTheStart) {
  std::filesystem::create_directories(scratch.path());
  { std::ofstream(target, std::ios::binary) << std::string(100000, 'x'); }
  ASSERT_TRUE(download(standin::httpsUrl("/blob/1000"), target));
  EXPECT_TRUE(readFile(target) == standin::blob(1000));
}

TEST_F(DownloadFile, ErrorPageIsSavedAsTheFile) {
  standin::setScenario("package=not_found");
  ASSERT_TRUE(download(standin::packageAddress(), target));
  EXPECT_NE(readFile(target).find("404 Not Found"), std::string::npos);
}

TEST_F(DownloadFile, UnreachableHostLeavesNoFile) {
  ASSERT_FALSE(download("https://localhost:1/products/korvane.zip", target));
  EXPECT_EQ(error, curl_easy_strerror(CURLE_COULDNT_CONNECT));
  EXPECT_EQ(diagnostics, failureLine(CURLE_COULDNT_CONNECT));
  EXPECT_FALSE(std::filesystem::exists(target));
}

// The server sends a little and then nothing: only a failure to open the
// target on those first bytes ends the transfer before the stall limit.
TEST_F(DownloadFile, TargetThatCannotBeCreatedFailsOnTheFirstBytes) {
  options.stallSeconds = 60;
  standin::setScenario("package=stall&after=1000");
  ASSERT_FALSE(download(standin::packageAddress(), scratch.file("missing/package.zip")));
  EXPECT_EQ(error, curl_easy_strerror(CURLE_WRITE_ERROR));
  EXPECT_EQ(diagnostics, failureLine(CURLE_WRITE_ERROR));
}

TEST_F(DownloadFile, NoSizeMeansNoProgress) {
  standin::setScenario("package=chunked");
  ASSERT_TRUE(download(standin::httpsUrl("/blob/300000"), target));
  EXPECT_TRUE(readFile(target) == standin::blob(300000));
  EXPECT_TRUE(percents.empty());
}

// A server that stops sending, or resets the connection, once: the next try
// asks for the rest, and every byte that arrived before is kept: one piece,
// several pieces (which the transfer gathers before it writes), and more
// than it gathers at once.
TEST_F(DownloadFile, BrokenLineResumesWithWhatArrivedKept) {
  options.stallSeconds = 2;
  const size_t size = 3 * 1024 * 1024;
  for (const char* how : {"stall", "reset"}) {
    for (const size_t after : {size_t{1000}, size_t{100000}, size_t{1500000}}) {
      SCOPED_TRACE(std::string(how) + " after " + std::to_string(after));
      standin::reset();
      standin::setScenario(std::string("package=") + how + "&after=" + std::to_string(after));
      ASSERT_TRUE(download(standin::httpsUrl("/blob/" + std::to_string(size)), target)) << error;
      EXPECT_TRUE(readFile(target) == standin::blob(size)) << "got " << readFile(target).size();
      ASSERT_EQ(served().requests, 2);
      EXPECT_EQ(standin::recorded("header:Range", 1), "bytes=" + std::to_string(after) + "-");
      EXPECT_EQ(standin::recorded("header:If-Range", 1), "\"blob-" + std::to_string(size) + "\"");
    }
  }
}

// Cut every 512 KiB: the file arrives whole and about once, each try on a
// line of its own, the percentage never going back.
TEST_F(DownloadFile, LineThatBreaksAgainAndAgainStillDelivers) {
  const size_t size = 3 * 1024 * 1024 + 17;
  standin::setScenario("package=cut&after=524288");
  ASSERT_TRUE(download(standin::httpsUrl("/blob/" + std::to_string(size)), target)) << error;
  EXPECT_TRUE(readFile(target) == standin::blob(size));
  const Served total = served();
  EXPECT_EQ(total.requests, 7);
  EXPECT_LE(static_cast<double>(total.bytes), 1.05 * static_cast<double>(size));
  EXPECT_TRUE(nonDecreasing(percents));
  EXPECT_EQ(percents.back(), 100);
  ASSERT_EQ(logLines.size(), 7u);
  EXPECT_NE(logLines[0].find("status 200"), std::string::npos) << logLines[0];
  EXPECT_NE(logLines[0].find("next try in"), std::string::npos) << logLines[0];
  EXPECT_NE(logLines[6].find("status 206"), std::string::npos) << logLines[6];
  EXPECT_NE(logLines[6].find(", from byte 3145728"), std::string::npos) << logLines[6];
}

// Answers that do not continue the bytes held: the file starts over from
// its first byte in the same target, and what it holds is the file served
// last.
TEST_F(DownloadFile, AnswerThatIsNotTheRestStartsOver) {
  for (const char* scenario : {"no_ranges", "etag_changed"}) {
    SCOPED_TRACE(scenario);
    standin::reset();
    standin::setScenario(std::string("package=") + scenario + "&after=300000");
    ASSERT_TRUE(download(standin::packageAddress(), target)) << error;
    ASSERT_EQ(served().requests, 2);
    EXPECT_FALSE(standin::recorded("header:Range", 1).empty());
    const std::string got = readFile(target);
    standin::reset();
    const std::string name = scenario == std::string("etag_changed") ? "korvane-9.3.0.zip" : "korvane.zip";
    ASSERT_TRUE(download(standin::httpsUrl("/served/products/" + name), scratch.file("served.zip")));
    EXPECT_TRUE(got == readFile(scratch.file("served.zip"))) << "got " << got.size() << " bytes";
  }
}

// Bytes an earlier run kept: the download goes on from them with If-Range
// on the validator they were kept with, and comes whole when the file has
// changed since.
TEST_F(DownloadFile, GoesOnFromTheBytesAnEarlierRunKept) {
  std::string etag;
  int64_t size = -1;
  options.identified = [&](const std::string& tag, const std::string&, int64_t bytes) {
    etag = tag;
    size = bytes;
  };
  ASSERT_TRUE(download(standin::packageAddress(), scratch.file("whole.zip"))) << error;
  const std::string whole = readFile(scratch.file("whole.zip"));
  ASSERT_FALSE(etag.empty());
  ASSERT_EQ(size, static_cast<int64_t>(whole.size()));
  options.identified = nullptr;

  constexpr size_t kKept = 300000;
  const struct {
    const char* what;
    std::string etag;
    long long sent;  // body bytes the server sent
  } cases[] = {
      {"the same file", etag, static_cast<long long>(whole.size() - kKept)},
      {"a file changed since", "\"not-the-same\"", static_cast<long long>(whole.size())},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    { std::ofstream(target, std::ios::binary) << whole.substr(0, kKept); }
    options.kept = {static_cast<int64_t>(kKept), size, c.etag, ""};
    standin::reset();
    ASSERT_TRUE(download(standin::packageAddress(), target)) << error;
    EXPECT_TRUE(readFile(target) == whole) << readFile(target).size() << " bytes";
    EXPECT_EQ(standin::recorded("header:Range"), "bytes=300000-");
    EXPECT_EQ(standin::recorded("header:If-Range"), c.etag);
    EXPECT_EQ(served().bytes, c.sent);
  }
}

// A server that stays busy is given up after a row of tries; a line that
// breaks before the first byte at once, as ever (the fallback address is
// the caller's next try).
TEST_F(DownloadFile, LineThatNeverRecoversIsGivenUp) {
  const struct {
    const char* scenario;
    int tries;
    CURLcode code;  // CURLE_OK: the reset's own, whatever the TLS layer calls it
  } cases[] = {
      {"package=busy&retry_after=0&times=1000", kDownloadTries, CURLE_HTTP_RETURNED_ERROR},
      {"package=reset&after=0&times=1000", 1, CURLE_OK},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scenario);
    standin::reset();
    logLines.clear();
    standin::setScenario(c.scenario);
    ASSERT_FALSE(download(standin::packageAddress(), target));
    EXPECT_EQ(served().requests, c.tries);
    if (c.code != CURLE_OK) {
      EXPECT_EQ(error, curl_easy_strerror(c.code));
    }
    EXPECT_EQ(diagnostics, "curl_easy_perform() failed: " + error + "\n");
    ASSERT_EQ(logLines.size(), static_cast<size_t>(c.tries));
    EXPECT_EQ(logLines.back().find("given up after 8 tries") != std::string::npos, c.tries == kDownloadTries)
        << logLines.back();
  }
}

// A busy server's Retry-After is waited for, and a stop is heard during a
// wait at once.
TEST_F(DownloadFile, WaitsAsTheServerAsksAndStopsAtOnce) {
  options.longestWaitMs = -1;
  standin::setScenario("package=busy&retry_after=2&times=1");
  auto begin = std::chrono::steady_clock::now();
  ASSERT_TRUE(download(standin::httpsUrl("/blob/5000"), target)) << error;
  EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(1900));
  EXPECT_TRUE(readFile(target) == standin::blob(5000));
  ASSERT_EQ(logLines.size(), 2u);
  EXPECT_NE(logLines[0].find("status 503"), std::string::npos) << logLines[0];
  EXPECT_NE(logLines[0].find("next try in 2 s"), std::string::npos) << logLines[0];

  standin::reset();
  standin::setScenario("package=busy&retry_after=30&times=1000");
  begin = std::chrono::steady_clock::now();
  const Result stopped = downloadToFile(standin::httpsUrl("/blob/5000"), scratch.file("stopped"), [&](int32_t) {
    return std::chrono::steady_clock::now() - begin < std::chrono::milliseconds(300);
  });
  EXPECT_EQ(stopped.cause, CURLE_ABORTED_BY_CALLBACK);
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(2));
  EXPECT_EQ(served().requests, 1);
}

// Redirects stay on https and on the package hosts (the test builds' mirror
// is the listener whose certificate names another host), and end.
TEST_F(DownloadFile, RedirectsStayOnThePackageHostsAndEnd) {
  const struct {
    const char* scenario;
    bool downloaded;
    CURLcode code;
    int requests;
  } cases[] = {
      {"redirect_same_host", true, CURLE_OK, 2},
      {"redirect_relative", true, CURLE_OK, 2},
      {"redirect_http", false, CURLE_UNSUPPORTED_PROTOCOL, 1},
      {"redirect_other_host", false, CURLE_UNSUPPORTED_PROTOCOL, 1},
      {"redirect_mirror", false, CURLE_PEER_FAILED_VERIFICATION, 1},
      // Cut after the first request and kMaxDownloadRedirects more.
      {"redirect_loop", false, CURLE_TOO_MANY_REDIRECTS, 1 + kMaxDownloadRedirects},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scenario);
    standin::reset();
    standin::setScenario(std::string("package=") + c.scenario);
    logLines.clear();
    ASSERT_EQ(download(standin::httpsUrl("/blob/5000"), target), c.downloaded);
    if (c.downloaded) {
      EXPECT_TRUE(readFile(target) == standin::blob(5000));
    } else {
      EXPECT_EQ(error, curl_easy_strerror(c.code));
    }
    EXPECT_EQ(standin::count(), c.requests);
    if (std::string(c.scenario) == "redirect_other_host") {
      ASSERT_EQ(logLines.size(), 1u);
      EXPECT_NE(logLines[0].find("redirected to https://127.0.0.1:"), std::string::npos) << logLines[0];
    }
  }
}

TEST_F(DownloadFile, CertificateForAnotherHostFails) {
  ASSERT_FALSE(download(standin::wrongHostUrl("/blob/1000"), target));
  EXPECT_EQ(error, curl_easy_strerror(CURLE_PEER_FAILED_VERIFICATION));
  EXPECT_FALSE(std::filesystem::exists(target));
}

}  // namespace
