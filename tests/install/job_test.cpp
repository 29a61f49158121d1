// The install job's rules over scripted steps: which step runs when, what
// each failure ends in, and the end report's texts. No network, no Windows.
#include "install/job.h"
#include "rollback/update_points.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

// Runs the install job against scripted steps and checks which steps ran, in what order, what the
// observer saw and what the end report said. FakeSteps answers from fields a test sets beforehand
// and adds a line to calls; Recorder keeps the stages and positions; run() joins them and returns
// both sides. The defaults describe a run that succeeds, so a test sets only what it is about.
// Time is a counter moved by downloads and pauses, which makes elapsed seconds exact. The last
// tests call the report and position functions directly.
constexpr char kTemp[] = "C:\\Users\\Alice Smith\\AppData\\Local\\Temp\\";
// The temporary folder lies inside this one, so a path there matches both and must get the more
// exact name. Both texts end in a backslash.
constexpr char kProfile[] = "C:\\Users\\Alice Smith\\";
constexpr char kAnnounced[] = "https://dl.example/products/korvane-9.3.0.zip";
constexpr char kFallback[] = "https://dl.example/products/korvane.zip";
constexpr char kProductFolder[] = "D:\\Apps\\Korvane";
constexpr char kProgram[] = "D:\\Apps\\Korvane\\Korvane.exe";
constexpr int32_t kPosition = 1000;  // marks a run of download positions among the stages

Result refused() { return Result::failure(ErrorCode::kServiceRefused, "{\"code\":1}"); }
Result transferFailed(const char* text) {
  return Result::failure(ErrorCode::kTransferFailed, text, ErrorSource::kCurl, 7);
}

// Steps that do what the case scripts and write down every call.
class FakeSteps : public InstallSteps {
 public:
  // What the release service answers, try by try; accepted once they run out.
  std::vector<Result> versionAnswers;
  // Handed out only with an accepted answer; after a refusal the caller's address and version stay
  // untouched.
  std::string announcedAddress = kAnnounced;
  std::string announcedVersion = "9.3.0";
  // One download: by default the whole package arrives, at 10, 50, 100 %.
  std::function<Result(FakeSteps&, const std::string& address, const PercentReport&)> onDownload =
      [](FakeSteps& steps, const std::string& address, const PercentReport& progress) {
        // An empty address fails before any progress is reported, with the package still not made.
        if (address.empty()) return transferFailed("URL using bad/illegal format or missing URL");
        for (const int32_t percent : {-1, 10, 50, 100}) {
          // A false answer from the progress callback means the run wants the transfer stopped,
          // and the fake then fails as an aborted curl transfer does.
          if (!progress(percent)) return transferFailed("Operation was aborted by an application callback");
          steps.made = true;
        }
        return Result::success();
      };
  // What putting earlier updates right answers, try by try; success once
  // they run out.
  std::vector<Result> recoveries;
  UpdatePointHook updatePoints;  // a test's stops
  // Results left at their default stand for success, which is what the tests without a script rely
  // on.
  Result packageCheck;
  Result givenPackage;  // what holding a package the user gave answers
  std::string packageVersion;   // the checked package's own; empty: it said none
  std::string announcedAtCheck;  // what the run told the check
  Result extraction;
  Result cleanUp;
  // Kept apart from the extraction's result, so that a test can script a success that leaves no
  // program or a failure that leaves one.
  bool extractionWritesProgram = true;
  // Runs inside the extraction step, before the program appears among the files.
  std::function<void()> duringExtraction = [] {};
  Result links;
  Result registration;
  Result reports;
  std::set<std::string> files;  // what exists besides the package

  // What the run did.
  std::vector<std::string> calls;
  std::vector<std::string> downloadVersions;  // what each download was told it is
  std::vector<int> pauses;
  std::vector<EndReport> ends;
  std::vector<int> elapsed;
  ProductRegistration registered;
  // Whether a package file exists right now. A download or a held package sets it; discarding or
  // keeping clears it. Tests read it at the end to see that the run let go of the package.
  bool made = false;
  // Seconds. The starting value is arbitrary, as only differences are checked.
  int64_t clock = 1000;

  Result reportStart() override {
    calls.push_back("start report");
    return reports;
  }
  Result reportEnd(int status, const std::string& text, int elapsedSeconds) override {
    calls.push_back("end report");
    ends.push_back({status, text});
    elapsed.push_back(elapsedSeconds);
    return reports;
  }
  Result checkVersion(std::string& address, std::string& version) override {
    calls.push_back("version check");
    // The call is written down before it is counted, so the first try counts as 1 and reads answer
    // 0. With two scripted answers the third try is accepted.
    const size_t tries = static_cast<size_t>(
        std::count(calls.begin(), calls.end(), std::string("version check")));
    Result answer = tries <= versionAnswers.size() ? versionAnswers[tries - 1] : Result::success();
    if (answer.ok()) {
      address = announcedAddress;
      version = announcedVersion;
    }
    return answer;
  }
  Result download(const std::string& address, const std::string& version, const std::string&,
                  const PercentReport& progress) override {
    calls.push_back("download " + address);
    downloadVersions.push_back(version);
    // Each download takes three seconds, whether it succeeds or not.
    clock += 3;
    return onDownload(*this, address, progress);
  }
  bool packageMade() const override { return made; }
  Result usePackage(const std::string& path) override {
    calls.push_back("use package " + path);
    // A package that cannot be held leaves none behind, just like a download that brought nothing.
    made = givenPackage.ok();
    return givenPackage;
  }
  void discardPackage() override {
    // Written down only when there is a package to delete, so that a call with nothing to do
    // leaves no trace in the order of steps.
    if (made) calls.push_back("discard");
    made = false;
  }
  void keepPackage() override {
    if (made) calls.push_back("keep");
    // Clearing the flag here means that a later discard finds nothing and is not recorded.
    made = false;
  }
  const std::string& packagePath() const override { return path_; }
  std::vector<UserFolder> userFolders() const override { return {{kTemp, "%TEMP%\\"}, {kProfile, "%USERPROFILE%\\"}}; }
  // Size and error code: 4096 and 0 while the package is there, 0 and 2 once it is gone. The
  // failure texts show which of the two the run read.
  PackageSize packageSize() override { return {made ? 4096u : 0u, made ? 0u : 2u}; }
  Result checkPackage(const std::string& folder, const std::string& announced, std::string& version) override {
    calls.push_back("package check " + folder);
    announcedAtCheck = announced;
    // Overwrites the caller's version even when empty; an empty one means that the package did not
    // name its own.
    version = packageVersion;
    return packageCheck;
  }
  Result endRunningCopies(const std::string& name) override {
    calls.push_back("end running copies " + name);
    return Result::success();
  }
  Result recoverInterruptedUpdates(const std::string& folder) override {
    calls.push_back("recovery " + folder);
    // Takes the scripted answers from the front, one per call, so that the recovery at the start
    // and the one before the clean-up can differ.
    if (recoveries.empty()) return Result::success();
    Result next = recoveries.front();
    recoveries.erase(recoveries.begin());
    return next;
  }
  Result setPreviousFilesAside(const std::string& folder) override {
    calls.push_back("clean-up " + folder);
    return cleanUp;
  }
  Result extractPackage(const std::string& folder) override {
    calls.push_back("extraction " + folder);
    duringExtraction();
    if (extractionWritesProgram) files.insert(kProgram);
    return extraction;
  }
  void newFilesInPlace() override { calls.push_back("new files in place"); }
  Result restorePreviousFiles() override {
    calls.push_back("restore");
    return Result::success();
  }
  void discardPreviousFiles() override { calls.push_back("discard previous files"); }
  // Looks only at the scripted set. The package is not in it; packageMade() answers for that.
  bool fileExists(const std::string& path) override { return files.count(path) != 0; }
  Result createLinks(const std::string& program, const std::string& name) override {
    calls.push_back("links " + program + " " + name);
    return links;
  }
  Result registerProduct(const ProductRegistration& values) override {
    calls.push_back("registration");
    registered = values;
    return registration;
  }
  void pause(int milliseconds) override {
    pauses.push_back(milliseconds);
    // Whole seconds only: a pause shorter than a second does not move the clock.
    clock += milliseconds / 1000;
  }
  int64_t secondsNow() override { return clock; }
  bool goesOnAt(UpdatePoint point) override { return passes(updatePoints, point); }

  std::vector<std::string> downloads() const {
    std::vector<std::string> seen;
    for (const std::string& call : calls) {
      // Nine characters, the length of the prefix with its space. A download from an empty address
      // therefore gives an empty text and is still counted.
      if (call.rfind("download ", 0) == 0) seen.push_back(call.substr(9));
    }
    return seen;
  }
  bool called(const std::string& prefix) const {
    for (const std::string& call : calls) {
      // Compares only the beginning, so a short prefix covers several steps: "discard" matches
      // both the package's removal and "discard previous files".
      if (call.rfind(prefix, 0) == 0) return true;
    }
    return false;
  }

 private:
  std::string path_ = std::string(kTemp) + "Ab12Cd34Ef56.zip";
};

class Recorder : public InstallObserver {
 public:
  void stage(int32_t stage) override { events.push_back(stage); }
  void position(int32_t position) override {
    // A run of positions becomes a single mark between the stages, so expected events do not
    // depend on how often progress was reported. The values themselves go to positions.
    if (events.empty() || events.back() != kPosition) events.push_back(kPosition);
    positions.push_back(position);
  }
  void stepEnded(InstallStep step, const Result& result) override {
    // Only failures are kept, in the order in which they were reported.
    if (!result.ok()) failedSteps.push_back(step);
  }
  std::vector<int32_t> events;
  std::vector<int32_t> positions;
  std::vector<InstallStep> failedSteps;
};

InstallRequest request() {
  InstallRequest made;
  made.chosenFolder = "D:\\Apps";
  made.productFolder = kProductFolder;
  // The version here is what gets registered when neither an accepted answer nor the package
  // itself gives a newer one.
  made.product = {"Korvane", "Tenbrook Technology Co., Ltd", "https://maker.example", "9.2.190"};
  made.fallbackAddress = kFallback;
  return made;
}

struct Ran {
  InstallOutcome outcome;
  Recorder seen;
};

Ran run(FakeSteps& steps, const InstallRequest& what = request(), const std::atomic<bool>* cancel = nullptr) {
  // runInstall takes the flag by reference, so a run without a cancel still needs one to look at.
  // This one is never set.
  static const std::atomic<bool> never{false};
  Ran ran;
  ran.outcome = runInstall(what, steps, ran.seen, cancel != nullptr ? *cancel : never);
  return ran;
}

// The stages of a complete run: the download's positions fall between 2 and 3, and 10 is the end.
const std::vector<int32_t> kInstalled{1, 2, kPosition, 3, 4, 5, 10};
// No positions between the stages: this fits only a download that never reported progress.
const std::vector<int32_t> kDownloadFailed{1, 2, -2};

TEST(InstallJob, InstallsInTheFixedOrder) {
  FakeSteps steps;
  const Ran ran = run(steps);
  EXPECT_TRUE(ran.outcome.installed());
  EXPECT_EQ(ran.seen.events, kInstalled);
  // The percentages 10, 50 and 100 mapped by 5 + 80 * percent / 100.
  const std::vector<int32_t> positions{13, 45, 85};  // -1 (size unknown) moves nothing
  EXPECT_EQ(ran.seen.positions, positions);
  // The order carries rules. An interrupted update is put right before anything else, and the
  // package is checked before running copies are ended or files set aside. The previous files go
  // only after the registration, since until then a failure has to bring them back.
  const std::vector<std::string> calls{"recovery D:\\Apps\\Korvane",
                                       "start report",
                                       "version check",
                                       std::string("download ") + kAnnounced,
                                       "package check D:\\Apps\\Korvane",
                                       "end running copies Korvane.exe",
                                       "clean-up D:\\Apps\\Korvane",
                                       "extraction D:\\Apps\\Korvane",
                                       "new files in place",
                                       "discard",
                                       "links D:\\Apps\\Korvane\\Korvane.exe Korvane",
                                       "registration",
                                       "discard previous files",
                                       "end report"};
  EXPECT_EQ(steps.calls, calls);
  EXPECT_EQ(steps.downloadVersions, (std::vector<std::string>{"9.3.0"})) << "the download knows its release";
  const std::vector<int> pauses{kDownloadEndPauseMs, kUninstallEntryPauseMs};
  EXPECT_EQ(steps.pauses, pauses);
  // The registration writes what the run found, not what it started with.
  EXPECT_EQ(steps.registered.chosenFolder, "D:\\Apps");
  EXPECT_EQ(steps.registered.version, "9.3.0");
  EXPECT_EQ(steps.registered.name, "Korvane");
  EXPECT_EQ(steps.registered.publisher, "Tenbrook Technology Co., Ltd");
  EXPECT_EQ(steps.registered.helpLink, "https://maker.example");
  EXPECT_EQ(ran.outcome.version, "9.3.0");
  EXPECT_EQ(ran.outcome.address, kAnnounced);
  ASSERT_EQ(steps.ends.size(), 1u);
  // Status 0 is success; the failures below report 1.
  EXPECT_EQ(steps.ends[0].status, 0);
  EXPECT_EQ(steps.ends[0].text, "success");
  EXPECT_EQ(steps.elapsed[0], 4);  // the download's 3 s and its 1 s pause
}

// A package the user gave: nothing asked of the release service, nothing
// downloaded, every check and step as for a download; no pause for a
// download that never was. One that cannot be held is a download failure.
TEST(InstallJob, APackageTheUserGaveIsInstalledWithoutTheNetwork) {
  InstallRequest given = request();
  given.packageFile = "E:\\Offline\\korvane-9.3.0.zip";
  FakeSteps steps;
  steps.packageVersion = "9.3.0";
  const Ran ran = run(steps, given);
  EXPECT_TRUE(ran.outcome.installed());
  EXPECT_EQ(ran.seen.events, kInstalled);
  // With nothing to download, the bar goes straight to the position where a download would have
  // ended.
  EXPECT_EQ(ran.seen.positions, (std::vector<int32_t>{kDownloadLastPosition}));
  EXPECT_FALSE(steps.called("version check"));
  EXPECT_TRUE(steps.downloads().empty());
  EXPECT_TRUE(steps.called("use package E:\\Offline\\korvane-9.3.0.zip"));
  EXPECT_TRUE(steps.called("package check D:\\Apps\\Korvane"));
  EXPECT_EQ(steps.announcedAtCheck, "") << "nothing was announced";
  // Nobody announced a version, so this one can only have come from the package.
  EXPECT_EQ(steps.registered.version, "9.3.0");
  EXPECT_EQ(steps.pauses, (std::vector<int>{kUninstallEntryPauseMs}));

  FakeSteps missing;
  // The fake then leaves no package behind, and the run must end at the download stage without
  // trying the network instead.
  missing.givenPackage = Result::failure(ErrorCode::kTransferFailed, "download error", ErrorSource::kWin32, 2);
  const Ran failed = run(missing, given);
  EXPECT_EQ(failed.seen.events, kDownloadFailed);
  EXPECT_EQ(failed.outcome.failedStep, InstallStep::kDownload);
  EXPECT_FALSE(missing.called("version check"));
  EXPECT_FALSE(missing.called("package check"));
  ASSERT_EQ(missing.ends.size(), 1u);
  EXPECT_EQ(missing.ends[0].status, 1);
}

TEST(InstallJob, VersionTriesThenTheFixedAddress) {
  const struct {
    const char* what;
    std::vector<Result> answers;
    // Five is the limit: after the fifth refusal the run gives up asking and takes the fixed
    // address.
    size_t tries;
    std::string address;  // the one downloaded from
    std::string version;  // what the registration gets
  } cases[] = {
      {"accepted at once", {}, 1, kAnnounced, "9.3.0"},
      {"accepted at the third try", {refused(), transferFailed("Timeout was reached")}, 3, kAnnounced, "9.3.0"},
      {"never accepted", {refused(), refused(), refused(), refused(), refused()}, 5, kFallback, "9.2.190"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeSteps steps;
    steps.versionAnswers = c.answers;
    const Ran ran = run(steps);
    EXPECT_TRUE(ran.outcome.installed());
    EXPECT_EQ(static_cast<size_t>(std::count(steps.calls.begin(), steps.calls.end(), "version check")), c.tries);
    // A pause after every refusal, the fifth included, then the download's.
    std::vector<int> pauses(c.tries - 1 + (c.tries == 5 ? 1 : 0), kVersionRetryPauseMs);
    // The count above gives 0 retry pauses for one try, 2 for three and 5 for five, because the
    // last refusal is followed by a pause too.
    pauses.push_back(kDownloadEndPauseMs);
    pauses.push_back(kUninstallEntryPauseMs);
    EXPECT_EQ(steps.pauses, pauses);
    EXPECT_EQ(steps.downloads(), std::vector<std::string>{c.address});
    // Without an accepted answer there is no announced version, and this package names none, so
    // the version from the request stays.
    EXPECT_EQ(steps.registered.version, c.version);
    // A package from the fixed address was announced by nobody.
    EXPECT_EQ(steps.announcedAtCheck, c.address == kAnnounced ? "9.3.0" : "");
    // The pauses count to the time the end report gives.
    EXPECT_EQ(steps.elapsed[0], static_cast<int>(pauses.size()) - 1 + 3);
  }
}

TEST(InstallJob, RegistersThePackagesOwnVersionNotTheAnnouncedOne) {
  FakeSteps steps;
  // Differs from both the announced version and the one in the request, so the registration shows
  // which source won.
  steps.packageVersion = "9.3.1";
  const Ran ran = run(steps);
  ASSERT_TRUE(ran.outcome.installed());
  EXPECT_EQ(steps.announcedAtCheck, "9.3.0");
  EXPECT_EQ(steps.registered.version, "9.3.1");
  EXPECT_EQ(ran.outcome.version, "9.3.1");
}

TEST(InstallJob, DownloadFallsBackOnceToTheFixedAddress) {
  const auto failing = [](const char* text) {
    return [text](FakeSteps& steps, const std::string&, const PercentReport&) {
      // The broken transfer leaves a package behind, and the run must still go on to the second
      // address.
      steps.made = true;  // a part arrived
      return transferFailed(text);
    };
  };
  const struct {
    const char* what;
    std::string announced;
    // The behaviour of the first download only; null keeps the default for both.
    std::function<Result(FakeSteps&, const std::string&, const PercentReport&)> first;
    std::vector<std::string> downloads;
    std::vector<int32_t> events;
    std::string text;  // of the end report
  } cases[] = {
      // An accepted empty address fails at once.
      {"empty address", "", nullptr, {"", kFallback}, kInstalled, "success"},
      {"first transfer broken", kAnnounced, failing("Recv failure"), {kAnnounced, kFallback}, kInstalled, "success"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeSteps steps;
    steps.announcedAddress = c.announced;
    if (c.first) {
      // Copied before onDownload is replaced. The new function has to call this copy, as going
      // through the steps' own field would call itself without end.
      auto whole = steps.onDownload;
      auto first = c.first;
      steps.onDownload = [whole, first](FakeSteps& s, const std::string& address, const PercentReport& progress) {
        // The download is written down before this runs, so a count of 1 means the first one.
        return s.downloads().size() == 1 ? first(s, address, progress) : whole(s, address, progress);
      };
    }
    const Ran ran = run(steps);
    EXPECT_EQ(steps.downloads(), c.downloads);
    // The broken first transfer reports no progress, so the second one's positions form the only
    // run and the events equal those of a plain installation.
    EXPECT_EQ(ran.seen.events, c.events);
    EXPECT_EQ(steps.ends.back().text, c.text);
    EXPECT_EQ(ran.outcome.address, kFallback);
    EXPECT_EQ(steps.announcedAtCheck, "") << "the answer spoke of the other address";
  }
}

// A download that starts its file over, and the fallback's from zero after
// a broken one: the bar stays where it was until either gets further.
TEST(InstallJob, ThePositionNeverGoesBack) {
  FakeSteps steps;
  steps.onDownload = [](FakeSteps& s, const std::string& address, const PercentReport& progress) {
    const std::vector<int32_t> percents =
        address == kFallback ? std::vector<int32_t>{5, 60, 75, 100} : std::vector<int32_t>{40, 70, 10, 50};
    // The answer to progress is ignored because nothing cancels this run.
    for (const int32_t percent : percents) progress(percent);
    s.made = true;
    return address == kFallback ? Result::success() : transferFailed("Recv failure");
  };
  const Ran ran = run(steps);
  EXPECT_TRUE(ran.outcome.installed());
  // By themselves the first download's 40, 70, 10 and 50 % give 37, 61, 13 and 45, and the
  // fallback's 5, 60, 75 and 100 % give 9, 53, 65 and 85. A value below the highest so far is
  // replaced by it, so 61 repeats until 75 % brings 65.
  const std::vector<int32_t> positions{37, 61, 61, 61, 61, 61, 65, 85};
  EXPECT_EQ(ran.seen.positions, positions);
}

TEST(InstallJob, NoPackageFileIsADownloadFailure) {
  // Reports success but leaves no package. The run has to look for the file as well as at the
  // result.
  const auto nothing = [](FakeSteps&, const std::string&, const PercentReport&) { return Result::success(); };
  const auto brokenAfterData = [](FakeSteps& steps, const std::string& address, const PercentReport&) {
    steps.made = true;
    return transferFailed(address == kFallback ? "Connection reset by peer" : "Recv failure");
  };
  const struct {
    const char* what;
    std::function<Result(FakeSteps&, const std::string&, const PercentReport&)> download;
    // A transfer that says it succeeded is not tried again, even without a file; only a failed one
    // leads to the fixed address.
    size_t downloads;
    ErrorCode code;
    std::string text;
  } cases[] = {
      // Completed without a byte: no file, and no second try.
      {"no data", nothing, 1, ErrorCode::kNoData, "download error [file no exist]"},
      // The second transfer's own text.
      {"both broken", brokenAfterData, 2, ErrorCode::kTransferFailed, "Connection reset by peer [file no exist]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeSteps steps;
    steps.onDownload = c.download;
    const Ran ran = run(steps);
    // Neither script reports progress, so no position appears before the failure.
    EXPECT_EQ(ran.seen.events, kDownloadFailed);
    EXPECT_EQ(steps.downloads().size(), c.downloads);
    EXPECT_EQ(ran.outcome.failedStep, InstallStep::kDownload);
    EXPECT_EQ(ran.outcome.error.code, c.code);
    ASSERT_EQ(steps.ends.size(), 1u);
    EXPECT_EQ(steps.ends[0].status, 1);
    EXPECT_EQ(steps.ends[0].text, c.text);
    EXPECT_FALSE(steps.made) << "a partial package outlived the run";
    EXPECT_FALSE(steps.called("package check"));
    EXPECT_FALSE(steps.called("clean-up"));
  }
}

TEST(InstallJob, CancelStopsTheDownloadNotTheInstallation) {
  // Shared by all cases and captured by reference, which lets the scripts set it in the middle of
  // a step.
  std::atomic<bool> cancel{false};
  using Download = std::function<Result(FakeSteps&, const std::string&, const PercentReport&)>;
  const Download cancelHalfWay = [&cancel](FakeSteps& steps, const std::string&, const PercentReport& progress) {
    for (const int32_t percent : {10, 50, 100}) {
      // Set just before 50 % is reported, so that very report must answer false. The 10 % before
      // it went through and left a partial package, which explains the single run of positions.
      if (percent == 50) cancel = true;
      if (!progress(percent)) return transferFailed("Operation was aborted by an application callback");
      steps.made = true;
    }
    return Result::success();
  };
  // The last byte is in, but the transfer has not returned yet.
  const Download cancelAtTheEnd = [&cancel](FakeSteps& steps, const std::string&, const PercentReport& progress) {
    progress(100);
    steps.made = true;
    // No progress report follows, so the run can notice the cancel only by looking at the flag
    // once the download has returned.
    cancel = true;
    return Result::success();
  };
  const struct {
    const char* what;
    // Cancels before the run starts; the version is then never asked for and no download begins.
    bool before;
    Download download;
    bool duringExtraction;
    std::vector<int32_t> events;
    std::string text;
    size_t versionChecks;
  } cases[] = {
      {"before the run", true, nullptr, false, kDownloadFailed, "download error [cancelled by user]", 0},
      {"during the download", false, cancelHalfWay, false, {1, 2, kPosition, -2},
       "Operation was aborted by an application callback [cancelled by user]", 1},
      {"as the download ends", false, cancelAtTheEnd, false, {1, 2, kPosition, -2},
       "download error [cancelled by user]", 1},
      // Once the package is in, the clean-up and the extraction are never cut off.
      {"during the extraction", false, nullptr, true, kInstalled, "success", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Puts back what the previous case left set, since several of them end with the flag true.
    cancel = c.before;
    FakeSteps steps;
    if (c.download) steps.onDownload = c.download;
    if (c.duringExtraction) steps.duringExtraction = [&cancel] { cancel = true; };
    const Ran ran = run(steps, request(), &cancel);
    EXPECT_EQ(ran.seen.events, c.events);
    ASSERT_EQ(steps.ends.size(), 1u);
    EXPECT_EQ(steps.ends[0].text, c.text);
    EXPECT_EQ(static_cast<size_t>(std::count(steps.calls.begin(), steps.calls.end(), "version check")),
              c.versionChecks);
    if (!ran.outcome.installed()) {
      // The code is that of a cancel even where the transfer reported its own failure; that
      // failure's text stays in the end report.
      EXPECT_EQ(ran.outcome.error.code, ErrorCode::kCancelled);
      EXPECT_LE(steps.downloads().size(), 1u) << "no fallback after a cancel";
      EXPECT_FALSE(steps.made);
      // What arrived is kept for the next run, not deleted.
      EXPECT_FALSE(steps.called("discard"));
      // Keeping is recorded only when a package exists, so it must appear exactly in the cases
      // that began a download.
      EXPECT_EQ(steps.called("keep"), !steps.downloads().empty());
      // The user is leaving: no pause after a download given up.
      EXPECT_TRUE(steps.pauses.empty());
    }
  }
}

TEST(InstallJob, ARefusedPackageLeavesTheInstalledProductAlone) {
  for (const char* text : {"OpenZip error code 02 C:\\Users\\Alice Smith\\AppData\\Local\\Temp\\Ab12Cd34Ef56.zip "
                           "Not a zip archive",
                           "TSetUnzipBaseDir error code03", "TUnzipItem error code05", "unzip error 03"}) {
    SCOPED_TRACE(text);
    FakeSteps steps;
    steps.packageCheck = Result::failure(ErrorCode::kPackageRefused, text);
    const Ran ran = run(steps);
    // Stage 3 shows before the check runs, so a refusal ends in -3 like a failed extraction.
    // failedStep tells the two apart.
    EXPECT_EQ(ran.seen.events, (std::vector<int32_t>{1, 2, kPosition, 3, -3}));
    EXPECT_EQ(ran.outcome.failedStep, InstallStep::kPackageCheck);
    EXPECT_EQ(ran.outcome.error.code, ErrorCode::kPackageRefused);
    // The check comes before the first step that touches the installed product, so a refused
    // package must leave its running copies and files as they are.
    EXPECT_FALSE(steps.called("end running copies"));
    EXPECT_FALSE(steps.called("clean-up"));
    EXPECT_FALSE(steps.called("extraction"));
    EXPECT_FALSE(steps.called("registration"));
    EXPECT_FALSE(steps.made);
    ASSERT_EQ(steps.ends.size(), 1u);
    EXPECT_EQ(steps.ends[0].status, 1);
    // The size and error code are added straight after the text, without a space. The 4096 shows
    // that the package was measured before it was discarded; afterwards the fake would give size 0
    // and code 2.
    EXPECT_EQ(steps.ends[0].text, withUserFoldersHidden(text, {{kTemp, "%TEMP%\\"}}) + "GetLastError():0 size 4096");
  }
}

TEST(InstallJob, AnExtractionThatLeavesNoNewProgramFails) {
  const struct {
    const char* what;
    Result extraction;
    // Only the third case combines a successful result with no program, and it then gets the
    // general text, not one from the extractor.
    bool writesProgram;
    bool oldProgram;  // a Korvane.exe the clean-up could not delete
    std::string text;
  } cases[] = {
      {"extraction failed", Result::failure(ErrorCode::kExtractionFailed, "TUnzipItem error code05"), false, false,
       "TUnzipItem error code05GetLastError():0 size 4096"},
      {"an old program survived", Result::failure(ErrorCode::kExtractionFailed, "TUnzipItem error code05"), false,
       true, "TUnzipItem error code05GetLastError():0 size 4096"},
      {"no program unpacked", Result::success(), false, false, "unzip error 03GetLastError():0 size 4096"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeSteps steps;
    steps.extraction = c.extraction;
    steps.extractionWritesProgram = c.writesProgram;
    // The program's path exists before the run here, so finding the file afterwards proves
    // nothing; the extraction's own result has to decide.
    if (c.oldProgram) steps.files.insert(kProgram);
    const Ran ran = run(steps);
    EXPECT_EQ(ran.seen.events, (std::vector<int32_t>{1, 2, kPosition, 3, -3}));
    EXPECT_EQ(ran.outcome.failedStep, InstallStep::kExtraction);
    EXPECT_TRUE(steps.called("clean-up"));
    EXPECT_FALSE(steps.called("links"));
    EXPECT_FALSE(steps.called("registration"));
    EXPECT_FALSE(steps.made);
    EXPECT_EQ(steps.ends.back().text, c.text);
  }
}

// Whatever fails between the clean-up and the registration, the files set
// aside come back before the run ends, and nothing is registered.
TEST(InstallJob, AFailedUpdateIsTakenBack) {
  const struct {
    const char* what;
    Result cleanUp, extraction;
    bool writesProgram;
    // The point at which the hook stops the run; nullopt stops nowhere.
    std::optional<UpdatePoint> stopAt;
    std::string text;
  } cases[] = {
      {"no backup", Result::failure(ErrorCode::kExtractionFailed, "TSetUnzipBaseDir error code03"), Result::success(),
       true, std::nullopt, "TSetUnzipBaseDir error code03"},
      {"extraction", Result::success(), Result::failure(ErrorCode::kExtractionFailed, "TUnzipItem error code05"), true,
       std::nullopt, "TUnzipItem error code05"},
      {"no program", Result::success(), Result::success(), false, std::nullopt, "unzip error 03"},
      {"after the extraction", Result::success(), Result::success(), true, UpdatePoint::kExtracted,
       "TUnzipItem error code05"},
      {"before the registration", Result::success(), Result::success(), true, UpdatePoint::kBeforeRegistration,
       "TUnzipItem error code05"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeSteps steps;
    steps.cleanUp = c.cleanUp;
    steps.extraction = c.extraction;
    steps.extractionWritesProgram = c.writesProgram;
    // An empty optional equals no point, so the hook then lets each one pass. Otherwise it answers
    // false at exactly one.
    steps.updatePoints = [&c](UpdatePoint point) { return point != c.stopAt; };
    const Ran ran = run(steps);
    EXPECT_EQ(ran.outcome.stage, InstallStage::ExtractFailed);
    // Exactly once, and also after a failed clean-up, which may already have set some files aside.
    EXPECT_EQ(std::count(steps.calls.begin(), steps.calls.end(), "restore"), 1);
    EXPECT_EQ(std::count(steps.calls.begin(), steps.calls.end(), "registration"), 0);
    // The previous files must not be thrown away in a run that may still need them.
    EXPECT_EQ(std::count(steps.calls.begin(), steps.calls.end(), "discard previous files"), 0);
    ASSERT_EQ(steps.ends.size(), 1u);
    // Only the beginning is compared, because the error code and the package's size follow it.
    EXPECT_EQ(steps.ends[0].text.substr(0, c.text.size()), c.text) << steps.ends[0].text;
  }
}

// A backup an earlier update left is put right before another is made; one
// that a running copy kept busy is tried again once the copies are ended;
// one that cannot be put right at all ends the run before its clean-up.
TEST(InstallJob, NoCleanUpOverABackupThatIsStillThere) {
  const Result left = Result::failure(ErrorCode::kExtractionFailed, "TSetUnzipBaseDir error code03");
  {
    FakeSteps steps;
    // The first recovery, at the start of the run, fails. The list is then empty, so the second
    // one succeeds.
    steps.recoveries = {left};
    const Ran ran = run(steps);
    EXPECT_TRUE(ran.outcome.installed());
    const std::vector<std::string> before{"end running copies Korvane.exe", "recovery D:\\Apps\\Korvane",
                                          "clean-up D:\\Apps\\Korvane"};
    // Looks for the three calls directly after one another. The recovery at the start of the run
    // does not match, as no copies were ended before it.
    const auto at = std::search(steps.calls.begin(), steps.calls.end(), before.begin(), before.end());
    EXPECT_NE(at, steps.calls.end()) << "recovered again between the copies' end and the clean-up";
  }
  FakeSteps steps;
  // Both attempts fail, and there is no third.
  steps.recoveries = {left, left};
  const Ran ran = run(steps);
  EXPECT_FALSE(ran.outcome.installed());
  EXPECT_EQ(ran.seen.events, (std::vector<int32_t>{1, 2, kPosition, 3, -3}));
  EXPECT_EQ(ran.outcome.failedStep, InstallStep::kRecovery);
  EXPECT_FALSE(steps.called("clean-up"));
  EXPECT_FALSE(steps.called("extraction"));
  // This run set nothing aside, so it has nothing of its own to bring back.
  EXPECT_FALSE(steps.called("restore"));
  EXPECT_FALSE(steps.called("registration"));
  ASSERT_EQ(steps.ends.size(), 1u);
  EXPECT_EQ(steps.ends[0].text, "TSetUnzipBaseDir error code03GetLastError():0 size 4096");
  EXPECT_FALSE(steps.made) << "the package outlived the run";
}

TEST(InstallJob, BestEffortStepsNeverFailTheInstallation) {
  FakeSteps steps;
  // The same answer serves the start and the end report, so both fail.
  steps.reports = Result::failure(ErrorCode::kTransferFailed, "Couldn't connect to server");
  steps.links = Result::failure(ErrorCode::kShell, "shell link failed: 0x80070005");
  steps.registration = Result::failure(ErrorCode::kRegistry, "cannot set Version");
  const Ran ran = run(steps);
  EXPECT_TRUE(ran.outcome.installed());
  EXPECT_EQ(ran.seen.events, kInstalled);
  // Failures of these steps reach the observer only; the outcome carries no error.
  EXPECT_TRUE(ran.outcome.error.ok());
  // In the order of the run: the start report comes first and the end report last, with links and
  // registration between them.
  const std::vector<InstallStep> failed{InstallStep::kStartReport, InstallStep::kLinks, InstallStep::kRegistration,
                                        InstallStep::kEndReport};
  EXPECT_EQ(ran.seen.failedSteps, failed);
  // The pause is for the uninstall entry that was written.
  EXPECT_EQ(steps.pauses, std::vector<int>{kDownloadEndPauseMs});
}

TEST(InstallJob, DoesOnlyWhatTheRequestAllows) {
  InstallRequest quiet = request();
  quiet.may.sendReports = false;
  quiet.may.endRunningCopies = false;
  quiet.may.createLinks = false;
  FakeSteps steps;
  const Ran ran = run(steps, quiet);
  EXPECT_TRUE(ran.outcome.installed());
  // The stages stay the same when steps are left out, so the window showing them need not know
  // what was allowed.
  EXPECT_EQ(ran.seen.events, kInstalled);
  EXPECT_FALSE(steps.called("start report"));
  EXPECT_FALSE(steps.called("end report"));
  EXPECT_FALSE(steps.called("end running copies"));
  EXPECT_FALSE(steps.called("links"));
  // None of the three permissions covers the registration.
  EXPECT_TRUE(steps.called("registration"));
}

TEST(EndReport, TextsOfEveryEnding) {
  const std::string package = std::string(kTemp) + "Ab12Cd34Ef56.zip";
  // Builds an outcome by hand, so that each text can be checked without a run. The size matters
  // only for extraction failures.
  const auto outcome = [](int32_t stage, Result error, PackageSize size = {}) {
    InstallOutcome made;
    made.stage = stage;
    made.error = std::move(error);
    made.package = size;
    return made;
  };
  const struct {
    InstallOutcome outcome;
    int status;
    std::string text;
  } cases[] = {
      {outcome(InstallStage::Done, Result::success()), 0, "success"},
      {outcome(InstallStage::DownloadFailed, Result::failure(ErrorCode::kNoData, "download error")), 1,
       "download error [file no exist]"},
      {outcome(InstallStage::DownloadFailed, transferFailed("Couldn't resolve host name")), 1,
       "Couldn't resolve host name [file no exist]"},
      {outcome(InstallStage::DownloadFailed, Result::failure(ErrorCode::kCancelled, "download error")), 1,
       "download error [cancelled by user]"},
      {outcome(InstallStage::ExtractFailed, Result::failure(ErrorCode::kProgramMissing, "unzip error 03"),
               {123456, 0}),
       1, "unzip error 03GetLastError():0 size 123456"},
      // The code is signed; the package's path names no user.
      {outcome(InstallStage::ExtractFailed,
               Result::failure(ErrorCode::kPackageRefused, "OpenZip error code 02 " + package + " Not a zip archive"),
               {4294967295u, 4294967295u}),
       1, "OpenZip error code 02 %TEMP%\\Ab12Cd34Ef56.zip Not a zip archiveGetLastError():-1 size 4294967295"},
  };
  for (const auto& c : cases) {
    // endReportOf takes the folders as an argument and needs no run. In the last case the code
    // 4294967295 is printed as -1, while the same number as a size stays unsigned.
    const EndReport report = endReportOf(c.outcome, FakeSteps().userFolders());
    EXPECT_EQ(report.status, c.status) << c.text;
    EXPECT_EQ(report.text, c.text);
  }
}

TEST(EndReport, NamesTheUsersFoldersOnlyByTheirNames) {
  const std::string temp = kTemp;
  // The same two folders the fake gives a run, the temporary one first and the profile that
  // contains it second.
  const std::vector<UserFolder> folders = FakeSteps().userFolders();
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {"OpenZip error code 02 " + temp + "Ab12Cd34Ef56.zip Couldn't create/open file",
       "OpenZip error code 02 %TEMP%\\Ab12Cd34Ef56.zip Couldn't create/open file"},
      // As Windows compares paths: the letters' case does not matter.
      {"x C:\\USERS\\alice smith\\appdata\\local\\TEMP\\p.zip", "x %TEMP%\\p.zip"},
      {temp + "a.zip " + temp + "b.zip", "%TEMP%\\a.zip %TEMP%\\b.zip"},
      {"download error [file no exist]", "download error [file no exist]"},
      // The profile, where the temporary folder is not.
      {"cannot write C:\\Users\\Alice Smith\\Games\\Korvane\\", "cannot write %USERPROFILE%\\Games\\Korvane\\"},
      {"in c:\\users\\alice smith\\AppData\\Local\\Temp\\x and C:\\Users\\Alice Smith\\y",
       "in %TEMP%\\x and %USERPROFILE%\\y"},
      // A folder without its last backslash is another text.
      {"C:\\Users\\Alice Smith", "C:\\Users\\Alice Smith"},
      {"C:\\Users\\Alice Smithers\\x", "C:\\Users\\Alice Smithers\\x"},
  };
  for (const auto& c : cases) {
    // A path in the temporary folder must come out as %TEMP% and not as the longer path under
    // %USERPROFILE%, although it begins with both folders.
    EXPECT_EQ(withUserFoldersHidden(c.text, folders), c.expected) << c.text;
  }
  // An empty folder would match at each position of the text, so it has to be passed over.
  EXPECT_EQ(withUserFoldersHidden("a\\b", {{"", "%TEMP%\\"}}), "a\\b");
}

TEST(DownloadPosition, MapsPercentagesToFiveToEightyFive) {
  const struct {
    int32_t percent;
    int32_t position;
  } cases[] = {{0, 5}, {1, 5}, {2, 6}, {10, 13}, {50, 45}, {99, 84}, {100, 85}};
  // The result is 5 + 80 * percent / 100, rounded down: 1 % gives 5.8 and shows 5, and 99 % gives
  // 84.2 and shows 84. Only a full 100 % reaches 85.
  for (const auto& c : cases) EXPECT_EQ(downloadPosition(c.percent), c.position) << c.percent << "%";
}

}  // namespace
