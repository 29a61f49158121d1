// The job over its real steps, against the stand-in, in the test prefix:
// what each ending sends and leaves on disk. The rules of the run itself
// are checked natively (job_test.cpp); the fixed pauses are cut short here.
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/product.h"
#include "extract/zip_extractor.h"
#include "install/folder_check.h"
#include "install/held_file.h"
#include "install/install.h"
#include "rollback/previous_files.h"
#include "install/system_steps.h"
#include "rollback/update_backup.h"
#include "rollback/update_points.h"
#include "service/download.h"
#include "service/download_to_file.h"
#include "service/http.h"
#include "service/resume.h"
#include "system/registration.h"
#include "system/utilities.h"
#include "tests/support/rights.h"
#include "tests/support/scratch.h"
#include "tests/support/standin_client.h"

namespace {

// Where a download is kept for the next run, and what identifies it.
const char kKeptPackage[] = "C:\\ProgramData\\Korvane\\Downloads\\package.zip";
const char kKeptIdentity[] = "C:\\ProgramData\\Korvane\\Downloads\\package.txt";

// A package that does not open, as the end report names it: where
// downloads are kept for the next run.
const char kOpenFailure[] = "OpenZip error code 02 C:\\ProgramData\\Korvane\\Downloads\\package.zip";

constexpr int32_t kPosition = 1000;  // marks a download position among the stages

// Stages and positions as they come, on the run's thread.
class Listener : public InstallObserver {
 public:
  std::function<void(int32_t)> onStage;
  std::function<void(int32_t)> onPosition;
  void stage(int32_t stage) override { onStage(stage); }
  void position(int32_t position) override { onPosition(position); }
};

class InstallRun : public standin::Test {
 protected:
  void SetUp() override {
    standin::Test::SetUp();
    listener.onStage = [this](int32_t stage) { events.push_back(stage); };
    listener.onPosition = [this](int32_t position) {
      if (events.empty() || events.back() != kPosition) events.push_back(kPosition);
      positions.push_back(position);
    };
    // A broken line's waits, like the fixed pauses, only make the cases slow.
    downloads.longestWaitMs = 0;
    // Nothing installed: a newer product that another case left would refuse
    // every older package as a downgrade.
    forgetInstalledProduct();
    forgetKeptDownload();
  }

  // No download kept by a case before: each starts from its first byte.
  static void forgetKeptDownload() {
    for (const char* name : {kKeptPackage, kKeptIdentity}) DeleteFileA(name);
  }

  static void forgetInstalledProduct() {
    ScopedKey software;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software", 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, software.receive()) ==
        ERROR_SUCCESS) {
      RegDeleteTreeA(software.get(), productName);
    }
  }
  void TearDown() override {
    // Whatever the ending, the package never outlives the run: only one the
    // user stopped is kept for the next.
    if (!cancel) {
      EXPECT_FALSE(std::filesystem::exists(packagePath)) << packagePath;
    }
    forgetKeptDownload();
  }

  // One run with the wizard's request into the scratch folder.
  // `setUp`, when given, sets the run's steps up further.
  bool run(const std::function<void(SystemSteps&)>& setUp = {}) {
    // As every caller does first: the folder check makes the product folder
    // ours.
    const Result ready = checkInstallFolder(request.chosenFolder);
    EXPECT_TRUE(ready.ok()) << ready.text;
    // The run's log goes to the standard error stream, where a failed case
    // shows it.
    logLines.clear();
    SystemSteps steps([this](std::string_view line) {
      std::fprintf(stderr, "log: %.*s\n", static_cast<int>(line.size()), line.data());
      logLines.emplace_back(line);
    });
    steps.setPauseLimitForTesting(0);
    steps.setDownloadOptionsForTesting(downloads);
    if (setUp) setUp(steps);
    packagePath = steps.packagePath();
    const auto begin = std::chrono::steady_clock::now();
    outcome = runInstall(request, steps, listener, cancel);
    seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - begin)
                  .count();
    return outcome.installed();
  }

  const std::string& productFolder() const { return request.productFolder; }

  // Changes the installed `name` (its attributes kept), so that an update
  // by ranges brings it again as a whole download would, rather than keep it.
  void changeInstalledFile(const std::string& name) const {
    const std::string path = productFolder() + "\\" + name;
    const DWORD attributes = GetFileAttributesA(path.c_str());
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL));
    { std::ofstream(path, std::ios::binary | std::ios::app) << "changed"; }
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), attributes));
  }

  static std::string formEncoded(const std::string& text) {
    std::string encoded;
    for (const unsigned char c : text) {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      encoded += std::isalnum(c) ? std::string(1, static_cast<char>(c)) : std::string(escaped);
    }
    return encoded;
  }

  // The version check names `package` (one the stand-in serves by name).
  void offer(const std::string& package, const std::string& version) {
    standin::reset();
    standin::setScenario("getversion=custom&body=" + formEncoded("{\"code\":0,\"durl\":\"" +
                                                                standin::httpsUrl("/products/" + package) +
                                                                "\",\"newver\":\"" + version + "\"}"));
    events.clear();
  }

  // The stages alone, positions left out.
  std::vector<int32_t> stages() const {
    std::vector<int32_t> only;
    for (int32_t event : events) {
      if (event != kPosition) only.push_back(event);
    }
    return only;
  }

  // The stages, with one kPosition standing for each run of positions.
  std::vector<int32_t> events;
  std::vector<int32_t> positions;
  long long seconds = 0;
  ScratchFolder scratch;
  InstallRequest request = wizardRequest(scratch.path().string());
  Listener listener;
  std::atomic<bool> cancel{false};
  DownloadOptions downloads;
  InstallOutcome outcome;
  std::string packagePath;
  std::vector<std::string> logLines;  // of the last run
};

// Paths of the requests the stand-in recorded, in order.
std::vector<std::string> requestPaths() {
  std::vector<std::string> paths;
  const int count = standin::count();
  for (int i = 0; i < count; ++i) paths.push_back(standin::recorded("path", i));
  return paths;
}

// How many requests the stand-in recorded for `path`.
int requestsFor(const std::string& path) {
  const std::vector<std::string> paths = requestPaths();
  return static_cast<int>(std::count(paths.begin(), paths.end(), path));
}

std::string endReport() {
  const int count = standin::count();
  for (int i = count - 1; i >= 0; --i) {
    if (standin::recorded("path", i) == "/install_end") return standin::recorded("body", i);
  }
  return {};
}

// A form value as the service reads it.
std::string formDecoded(const std::string& value) {
  std::string text;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '+') {
      text += ' ';
    } else if (value[i] == '%' && i + 2 < value.size()) {
      text += static_cast<char>(std::stoi(value.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      text += value[i];
    }
  }
  return text;
}

// The error field of an end report, decoded.
std::string errorOf(const std::string& body) {
  std::smatch match;
  return std::regex_match(body, match, std::regex("soft=korvane&status=1&tm=\\d+&system=win&error=([^&]*)&lang=en"))
             ? formDecoded(match[1].str())
             : "<not a failure report: " + body + ">";
}

std::string commonFolder(int id) {
  char folder[MAX_PATH] = {};
  SHGetFolderPathA(nullptr, id, nullptr, SHGFP_TYPE_CURRENT, folder);
  return folder;
}

TEST_F(InstallRun, SucceedsAtTheFirstTry) {
  const std::string desktopLink = commonFolder(CSIDL_COMMON_DESKTOPDIRECTORY) + "\\Korvane.lnk";
  const std::string startMenuLink = commonFolder(CSIDL_COMMON_STARTMENU) + "\\Korvane.lnk";
  DeleteFileA(desktopLink.c_str());
  DeleteFileA(startMenuLink.c_str());

  ASSERT_TRUE(run());
  const std::vector<int32_t> expected{1, 2, kPosition, 3, 4, 5, 10};
  EXPECT_EQ(events, expected);
  ASSERT_FALSE(positions.empty());
  EXPECT_EQ(positions.back(), 85);

  const std::vector<std::string> paths{"/install_start", "/getversion", "/products/korvane.zip",
                                       "/install_end"};
  EXPECT_EQ(requestPaths(), paths);
  EXPECT_EQ(standin::recorded("body", 0), "soft=korvane&system=win&lang=en");
  std::smatch match;
  const std::string end = endReport();
  ASSERT_TRUE(std::regex_match(end, match,
                               std::regex("soft=korvane&status=0&tm=(\\d+)&system=win&error=success&lang=en")))
      << end;
  // Whole seconds of the wall clock: up to one more than the measured span.
  EXPECT_LE(std::stoll(match[1].str()), seconds + 1);

  for (const char* file : {"Korvane.exe", "unins000.exe", "readme.txt", "data\\core.pak", "data\\lang\\en.lng"}) {
    EXPECT_TRUE(std::filesystem::exists(productFolder() + "\\" + file)) << file;
  }
  std::string folder, version;
  ASSERT_EQ(readProductRegistration(folder, version), 0);
  EXPECT_EQ(folder, scratch.path().string());
  EXPECT_EQ(version, "9.2.190");
  EXPECT_TRUE(std::filesystem::exists(desktopLink));
  EXPECT_TRUE(std::filesystem::exists(startMenuLink));
}

TEST_F(InstallRun, AcceptedEmptyAddressFallsBackToTheFixedAddress) {
  standin::setScenario("getversion=empty_address");
  ASSERT_TRUE(run());
  const std::vector<std::string> paths{"/install_start", "/getversion", "/products/korvane.zip",
                                       "/install_end"};
  EXPECT_EQ(requestPaths(), paths);
  EXPECT_EQ(events.back(), 10);
}

TEST_F(InstallRun, BothDownloadsFailingBeforeDataEndTheRun) {
  standin::setScenario("package=reset&after=0&times=1000");
  ASSERT_FALSE(run());
  const std::vector<int32_t> expected{1, 2, -2};
  EXPECT_EQ(events, expected);
  const std::string error = errorOf(endReport());
  const std::string suffix = " [file no exist]";
  ASSERT_GT(error.size(), suffix.size());
  EXPECT_EQ(error.substr(error.size() - suffix.size()), suffix);
  EXPECT_NE(error, "download error" + suffix);  // the second transfer's own text
  EXPECT_EQ(requestsFor("/products/korvane.zip"), 2);
}

// A server that stays busy: eight tries of each address, then the end.
TEST_F(InstallRun, LineThatNeverRecoversEndsTheRun) {
  standin::setScenario("package=busy&retry_after=0&times=1000");
  ASSERT_FALSE(run());
  const std::vector<int32_t> expected{1, 2, -2};
  EXPECT_EQ(events, expected);
  EXPECT_EQ(errorOf(endReport()), "HTTP response code said error [file no exist]");
  EXPECT_EQ(requestsFor("/products/korvane.zip"), 2 * kDownloadTries);
}

TEST_F(InstallRun, TransferWithoutDataTriesNoFallback) {
  standin::setScenario("package=empty");
  ASSERT_FALSE(run());
  const std::vector<int32_t> expected{1, 2, -2};
  EXPECT_EQ(events, expected);
  EXPECT_EQ(errorOf(endReport()), "download error [file no exist]");
  const std::vector<std::string> paths{"/install_start", "/getversion", "/products/korvane.zip",
                                       "/install_end"};
  EXPECT_EQ(requestPaths(), paths);
}

TEST_F(InstallRun, PackageThatIsNoArchiveEndsInExtractionFailure) {
  std::filesystem::create_directories(productFolder());
  { std::ofstream(productFolder() + "\\Korvane.exe") << "old program"; }
  // The page the stand-in sends instead of the package, for its size.
  standin::setScenario("package=not_found");
  ScratchFolder probe;
  ASSERT_TRUE(downloadToFile(standin::packageAddress(), probe.file("page")).ok());
  events.clear();
  standin::reset();
  standin::setScenario("package=not_found");

  ASSERT_FALSE(run());
  const std::vector<int32_t> expected{1, 2, 3, -3};
  EXPECT_EQ(stages(), expected);
  // Refused before the clean-up: what was installed stays.
  std::string kept;
  std::getline(std::ifstream(productFolder() + "\\Korvane.exe"), kept);
  EXPECT_EQ(kept, "old program");
  const std::string error = errorOf(endReport());
  const std::string opening =
      "OpenZip error code 02 " + withUserFoldersHidden(packagePath, userFolders()) + " ";
  EXPECT_EQ(opening, std::string(kOpenFailure) + " ") << "the package where downloads are kept";
  EXPECT_EQ(error.substr(0, opening.size()), opening) << error;
  std::smatch match;
  ASSERT_TRUE(std::regex_search(error, match, std::regex("GetLastError\\(\\):-?\\d+ size (\\d+)$"))) << error;
  EXPECT_EQ(std::stoull(match[1].str()), std::filesystem::file_size(probe.file("page")));
}

TEST_F(InstallRun, EndReportNamesNoUserAndAddsNoField) {
  // A temporary folder under a user's name, with the characters a form
  // would take for its own.
  ScratchFolder home;
  const std::string temp = home.file("Alice Smith\\Temp\\a&status=0&b=c+d%e") + "\\";
  std::filesystem::create_directories(temp);
  char saved[MAX_PATH] = {};
  const DWORD savedLength = GetEnvironmentVariableA("TMP", saved, MAX_PATH);
  ASSERT_TRUE(SetEnvironmentVariableA("TMP", temp.c_str()));
  standin::setScenario("package=not_found");
  const bool installed = run();
  SetEnvironmentVariableA("TMP", savedLength > 0 ? saved : nullptr);
  ASSERT_FALSE(installed);
  const std::string body = endReport();
  EXPECT_EQ(body.find("Alice"), std::string::npos) << body;
  EXPECT_EQ(body.find("&status=0"), std::string::npos) << body;
  EXPECT_NE(body.find("OpenZip+error+code+02+C%3A%5CProgramData%5CKorvane%5CDownloads%5Cpackage.zip"),
            std::string::npos)
      << body;
  EXPECT_EQ(errorOf(body).substr(0, std::strlen(kOpenFailure)), kOpenFailure) << body;
}

// Every file under `folder` with its content, by path relative to it; not
// the folder check's probe, which every run writes before it starts.
std::map<std::string, std::string> filesUnder(const std::string& folder) {
  std::map<std::string, std::string> found;
  for (const auto& item : std::filesystem::recursive_directory_iterator(folder)) {
    if (!item.is_regular_file() || item.path().filename() == kProbeName) continue;
    std::ifstream in(item.path(), std::ios::binary);
    found[std::filesystem::relative(item.path(), folder).string()] =
        std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return found;
}

// Korvane.exe started from the product folder, as a user would have it.
// Its window must not take the focus: the window tests on the same display
// send their keys to whatever has it, and an Alt+F4 meant for them would end
// this copy.
struct RunningProduct {
  explicit RunningProduct(const std::string& folder) {
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWMINNOACTIVE;
    PROCESS_INFORMATION info = {};
    std::string command = "\"" + folder + "\\Korvane.exe\"";
    if (CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup,
                       &info)) {
      process.reset(info.hProcess);
      CloseHandle(info.hThread);
      WaitForInputIdle(process.get(), 10000);
    }
  }
  ~RunningProduct() {
    if (running()) TerminateProcess(process.get(), 0);
  }
  bool running() const { return process && WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT; }
  ScopedHandle process;
};

class InstalledProduct : public InstallRun {
 protected:
  void SetUp() override {
    InstallRun::SetUp();
    ASSERT_TRUE(run()) << "the installation the cases start from";
    EXPECT_EQ(folderRightsProblem(productFolder(), true), "") << "after the installation";
    installedFiles = filesUnder(productFolder());
    ASSERT_FALSE(installedFiles.empty());
  }

  // A run over the installed product that must end before touching it.
  void expectRefused(const std::string& package, const std::string& textStart,
                     const std::string& packageScenario = "") {
    SCOPED_TRACE(package);
    RunningProduct product(productFolder());
    ASSERT_TRUE(product.running());
    offer(package, "9.3.0");
    if (!packageScenario.empty()) standin::setScenario(packageScenario);
    EXPECT_FALSE(run());
    const std::vector<int32_t> expected{1, 2, 3, -3};
    EXPECT_EQ(stages(), expected);
    const std::string error = errorOf(endReport());
    EXPECT_EQ(error.substr(0, textStart.size()), textStart) << error;
    EXPECT_TRUE(std::regex_search(error, std::regex("GetLastError\\(\\):-?\\d+ size \\d+$"))) << error;
    EXPECT_TRUE(product.running()) << "the running Korvane was ended";
    EXPECT_TRUE(filesUnder(productFolder()) == installedFiles) << "the installed files changed";
    std::string folder, version;
    ASSERT_EQ(readProductRegistration(folder, version), 0);
    EXPECT_EQ(version, "9.2.190");
  }

  // A later version installs normally afterwards.
  void expectUpdate() {
    offer("korvane-9.3.0.zip", "9.3.0");
    EXPECT_TRUE(run());
    EXPECT_EQ(stages().back(), 10);
    std::string folder, version;
    ASSERT_EQ(readProductRegistration(folder, version), 0);
    EXPECT_EQ(version, "9.3.0");
    EXPECT_TRUE(filesUnder(productFolder()) != installedFiles);
    EXPECT_EQ(folderRightsProblem(productFolder(), true), "") << "after the update";
  }

  std::map<std::string, std::string> installedFiles;
};

const char kRefusedEntry[] = "TUnzipItem error code05";

TEST_F(InstalledProduct, WhatIsNoPackageNeverCostsTheInstalledProduct) {
  expectRefused("korvane.zip", kOpenFailure, "package=not_found");  // a 404 page saved as the package
  expectRefused("page.zip", kOpenFailure);     // a portal's page with status 200
  expectRefused("cut.zip", kOpenFailure);
  expectUpdate();
}

TEST_F(InstalledProduct, APackageThatCannotBeInstalledNeverCostsTheInstalledProduct) {
  expectRefused("no-program.zip", "unzip error 03");
  expectRefused("huge.zip", kRefusedEntry);  // declares more than the disk has free
  expectRefused("refused-name.zip", kRefusedEntry);
  // A second Korvane.exe, unsigned, that the check would not see as the
  // program: a stream of the checked one, and its short name.
  expectRefused("stream-name.zip", kRefusedEntry);
  expectRefused("short-name.zip", kRefusedEntry);
  // A program copied to have its signature checked stops at the size it
  // declares, which may not pass 256 MB.
  expectRefused("grown-program.zip", kRefusedEntry);
  expectRefused("huge-program.zip", kRefusedEntry);
  expectUpdate();
}

// Only the maker's signed release, of the version announced and no older
// than what is installed: each refused before the installed product is
// touched.
TEST_F(InstalledProduct, OnlyTheMakersSignedReleaseIsInstalled) {
  for (const char* package : {"entry-more.zip", "entry-missing.zip", "no-manifest.zip", "other-key.zip"}) {
    expectRefused(package, kRefusedEntry);
  }
  // Signed as it should be, but older than the installed 9.2.190 (and this
  // installer's own), and not what was announced either way.
  expectRefused("older.zip", kRefusedEntry);
  RunningProduct product(productFolder());
  offer("older.zip", "9.2.100");
  EXPECT_FALSE(run());
  EXPECT_TRUE(product.running()) << "refused before anything was touched";
  // The release service announcing another version than the package's.
  offer("korvane-9.3.0.zip", "9.3.1");
  EXPECT_FALSE(run());
  EXPECT_TRUE(product.running());
  expectUpdate();
  // A repair: the installed version once more.
  offer("korvane-9.3.0.zip", "9.3.0");
  EXPECT_TRUE(run());
}

// Rights loosened since (a folder any user made first, or changed) are set
// again by the next update.
TEST_F(InstalledProduct, EveryUpdateSetsTheFoldersRightsAgain) {
  PSECURITY_DESCRIPTOR loose = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA("D:(A;OICI;FA;;;WD)", SDDL_REVISION_1, &loose,
                                                                   nullptr));
  BOOL present = FALSE, defaulted = FALSE;
  PACL list = nullptr;
  GetSecurityDescriptorDacl(loose, &present, &list, &defaulted);
  std::string folder = productFolder();
  const DWORD set = SetNamedSecurityInfoA(folder.data(), SE_FILE_OBJECT,
                                          DACL_SECURITY_INFORMATION | UNPROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                          nullptr, list, nullptr);
  LocalFree(loose);
  ASSERT_EQ(set, static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_NE(folderRightsProblem(productFolder(), true), "") << "everyone may write, before the update";
  expectUpdate();
}

TEST_F(InstalledProduct, OnlyProgramsTheMakerSignedAreInstalled) {
  // Every program and library of the package, whatever its name says.
  for (const char* package : {"unsigned.zip", "tampered.zip", "other-signer.zip", "impostor-ca.zip",
                              "unsigned-uninstaller.zip", "unsigned-library.zip", "unsigned-data.zip"}) {
    expectRefused(package, kRefusedEntry);
  }
  expectUpdate();
}

TEST_F(InstalledProduct, AProgramThatCannotBeReplacedIsAFailureNotSuccess) {
  // Held open without sharing, as by a copy that could not be ended.
  const std::string program = productFolder() + "\\Korvane.exe";
  ScopedHandle held(CreateFileA(program.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                nullptr));
  ASSERT_TRUE(held);
  offer("korvane-9.3.0.zip", "9.3.0");
  EXPECT_FALSE(run());
  const std::vector<int32_t> expected{1, 2, 3, -3};
  EXPECT_EQ(stages(), expected);
  EXPECT_EQ(errorOf(endReport()).substr(0, 23), kRefusedEntry);
  std::string folder, version;
  ASSERT_EQ(readProductRegistration(folder, version), 0);
  EXPECT_EQ(version, "9.2.190");
}

TEST_F(InstalledProduct, AReadOnlyProgramOfTheLastVersionIsReplaced) {
  const std::string program = productFolder() + "\\Korvane.exe";
  ASSERT_TRUE(SetFileAttributesA(program.c_str(), FILE_ATTRIBUTE_READONLY));
  expectUpdate();
  EXPECT_TRUE(filesUnder(productFolder())["Korvane.exe"] != installedFiles["Korvane.exe"]);
}

TEST_F(InstalledProduct, TheRunningProductIsEndedAndReplaced) {
  RunningProduct product(productFolder());
  ASSERT_TRUE(product.running());
  expectUpdate();
  EXPECT_FALSE(product.running());
  EXPECT_TRUE(filesUnder(productFolder())["Korvane.exe"] != installedFiles["Korvane.exe"]);
}

// An update that fails, or is ended from outside, at any point after the
// clean-up begins: afterwards the product is as it was (or, once its new
// files were all in place, the new version), the user's own files are
// untouched, and no backup is left behind.
class FailedUpdate : public InstalledProduct {
 protected:
  // The user's settings, and files the user added, beside the product's and
  // in folders of its own.
  static constexpr const char* kUsersFiles[] = {"set.ini", "notes of mine.txt", "data\\mine.txt",
                                                "plugins\\extra.dll"};

  struct FileState {
    std::string bytes;
    DWORD attributes = 0;
    bool operator==(const FileState& other) const {
      return bytes == other.bytes && attributes == other.attributes;
    }
  };
  using Product = std::map<std::string, FileState>;

  void SetUp() override {
    InstalledProduct::SetUp();
    if (HasFatalFailure()) return;
    addUsersFiles();
  }

  // The user's settings, a file of the user's, and an old file marked
  // read-only and hidden: all must come back as they were.
  void addUsersFiles() {
    for (const char* name : kUsersFiles) {
      std::filesystem::create_directories(std::filesystem::path(productFolder() + "\\" + name).parent_path());
      std::ofstream(productFolder() + "\\" + name) << "the user's " << name;
    }
    ASSERT_TRUE(SetFileAttributesA((productFolder() + "\\data\\config.ini").c_str(),
                                   FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    before = productNow();
  }

  // changeInstalledFile, and that is the product as it was before.
  void changeInstalled(const std::string& name) {
    changeInstalledFile(name);
    before = productNow();
  }

  Product productNow() const {
    Product state;
    for (const auto& [name, bytes] : filesUnder(productFolder())) {
      state[name] = {bytes, GetFileAttributesA((productFolder() + "\\" + name).c_str())};
    }
    return state;
  }

  // What an update leaves behind it: the names of backup folders.
  std::vector<std::string> backupsLeft() const {
    std::vector<std::string> left;
    for (const auto& item : std::filesystem::directory_iterator(productFolder())) {
      const std::string name = item.path().filename().string();
      if (name.rfind("~korvane-update-", 0) == 0) left.push_back(name);
    }
    return left;
  }

  void expectAsBefore() {
    EXPECT_TRUE(productNow() == before) << "the installed files changed";
    EXPECT_TRUE(backupsLeft().empty());
    std::string folder, version;
    ASSERT_EQ(readProductRegistration(folder, version), 0);
    EXPECT_EQ(version, "9.2.190");
    RunningProduct product(productFolder());
    EXPECT_TRUE(product.running()) << "the old Korvane.exe does not start";
  }

  // The settings the clean-up keeps and the files the user added,
  // whatever version is installed: the clean-up takes only what the list of
  // the product's files names.
  void expectUsersFilesKept() {
    const Product now = productNow();
    for (const char* name : kUsersFiles) {
      ASSERT_TRUE(now.count(name)) << name;
      EXPECT_TRUE(now.at(name) == before.at(name)) << name;
    }
  }

  Product before;
};

const UpdatePoint kUpdatePoints[] = {UpdatePoint::kFirstMove,  UpdatePoint::kHalfMoves, UpdatePoint::kFirstEntry,
                                     UpdatePoint::kMiddleEntry, UpdatePoint::kLastEntry, UpdatePoint::kExtracted,
                                     UpdatePoint::kBeforeRegistration};

TEST_F(FailedUpdate, AFailureAtAnyPointLeavesTheProductAsItWas) {
  // Made by another program while the update runs: taking the update back
  // removes what the update made, never this.
  const std::string others = productFolder() + "\\made by another program.txt";
  for (const UpdatePoint point : kUpdatePoints) {
    SCOPED_TRACE(static_cast<int>(point));
    offer("korvane-9.3.0.zip", "9.3.0");
    EXPECT_FALSE(run([&](SystemSteps& steps) {
      steps.setUpdatePointHookForTesting([&](UpdatePoint passed) {
        if (passed == UpdatePoint::kFirstEntry) std::ofstream(others) << "not the update's";
        return passed != point;
      });
    }));
    ASSERT_FALSE(stages().empty());
    EXPECT_EQ(stages().back(), -3);
    if (point >= UpdatePoint::kFirstEntry) {
      EXPECT_EQ(readFile(others), "not the update's");
      std::filesystem::remove(others);
    }
    expectAsBefore();
  }
  expectUpdate();
  expectUsersFilesKept();
}

// Ended from outside at each point, as a killed installer or a restarted
// machine leaves an update: the next run puts the product back (or keeps
// the new files, once they were all in place), then installs.
TEST_F(FailedUpdate, AnUpdateEndedFromOutsideIsPutRightByTheNextRun) {
  for (const UpdatePoint point : kUpdatePoints) {
    SCOPED_TRACE(static_cast<int>(point));
    offer("korvane-9.3.0.zip", "9.3.0");
    const std::string marker = scratch.file("held-" + std::to_string(static_cast<int>(point)));
    std::string command = std::string("\"") + KORVANE_UPDATE_HOLDER + "\" \"" + request.chosenFolder + "\" " +
                          std::to_string(static_cast<int>(point)) + " \"" + marker + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    ASSERT_TRUE(CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info));
    const ScopedHandle holder(info.hProcess);
    CloseHandle(info.hThread);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!std::filesystem::exists(marker) && WaitForSingleObject(holder.get(), 50) == WAIT_TIMEOUT &&
           std::chrono::steady_clock::now() < deadline) {
    }
    ASSERT_TRUE(std::filesystem::exists(marker)) << "the update never reached the point";
    ASSERT_TRUE(TerminateProcess(holder.get(), 1));
    WaitForSingleObject(holder.get(), INFINITE);

    const bool kept = point == UpdatePoint::kExtracted || point == UpdatePoint::kBeforeRegistration;
    EXPECT_FALSE(backupsLeft().empty()) << "the ended update left no backup";
    // Every other time the next run does it, first of all.
    if (static_cast<int>(point) % 2 == 1) {
      expectUpdate();
      EXPECT_TRUE(backupsLeft().empty());
      expectUsersFilesKept();
      forgetInstalledProduct();  // else 9.2.190 is a downgrade
      offer("korvane.zip", "9.2.190");
      ASSERT_TRUE(run());
      addUsersFiles();
      continue;
    }
    EXPECT_TRUE(recoverInterruptedUpdates(productFolder()).ok());
    EXPECT_TRUE(backupsLeft().empty());
    if (kept) {
      expectUsersFilesKept();
      EXPECT_TRUE(productNow().at("Korvane.exe").bytes != before.at("Korvane.exe").bytes) << "the new files went";
      RunningProduct product(productFolder());
      EXPECT_TRUE(product.running());
    } else {
      expectAsBefore();
    }
    // The next run installs, and the cases go on from the old version again.
    expectUpdate();
    expectUsersFilesKept();
    forgetInstalledProduct();
    offer("korvane.zip", "9.2.190");
    ASSERT_TRUE(run());
    addUsersFiles();
  }
}

TEST_F(FailedUpdate, AFileHeldOpenByAnotherProgramTakesTheUpdateBack) {
  // Without sharing, as by a program that was not ended.
  ScopedHandle held(CreateFileA((productFolder() + "\\data\\core.pak").c_str(), GENERIC_READ, 0, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(held);
  offer("korvane-9.3.0.zip", "9.3.0");
  EXPECT_FALSE(run());
  EXPECT_EQ(stages().back(), -3);
  held.reset();
  expectAsBefore();
}

// What was checked in the package is not necessarily what lies in the
// product folder afterwards: the programs are checked again as installed.
TEST_F(FailedUpdate, AProgramChangedOnDiskDuringTheUpdateTakesItBack) {
  const std::string unsigned_ = std::string(KORVANE_TEST_PROGRAMS) + "/unsigned.exe";
  for (const char* name : {"Korvane.exe", "unins000.exe"}) {
    SCOPED_TRACE(name);
    const std::string installed = productFolder() + "\\" + name;
    changeInstalled(name);  // written by the update, whatever the release changed
    offer("korvane-9.3.0.zip", "9.3.0");
    // Once the programs are written, before the last entry.
    EXPECT_FALSE(run([&](SystemSteps& steps) {
      steps.setUpdatePointHookForTesting([&](UpdatePoint passed) {
        if (passed == UpdatePoint::kLastEntry) {
          EXPECT_TRUE(CopyFileA(unsigned_.c_str(), installed.c_str(), FALSE)) << GetLastError();
        }
        return true;
      });
    }));
    EXPECT_EQ(stages().back(), -3);
    EXPECT_EQ(errorOf(endReport()).substr(0, 23), kRefusedEntry);
    expectAsBefore();
  }
}

// Through the limits' test hook: a package larger than the limit, or one
// that would leave too little room on the temporary folder's volume, stops
// its download and fails it; nothing is installed and no package is kept.
TEST_F(FailedUpdate, ADownloadBeyondItsLimitsStopsAndFails) {
  const struct {
    const char* what;
    uint64_t maxBytes;
    uint64_t keptFreeBytes;
  } cases[] = {
      {"larger than the limit", 64 << 10, SystemSteps::kKeptFreeBytes},
      {"too little room left", SystemSteps::kMaxPackageBytes, ~uint64_t{0} >> 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    offer("korvane-9.3.0.zip", "9.3.0");
    EXPECT_FALSE(run([&](SystemSteps& steps) { steps.setPackageLimitsForTesting(c.maxBytes, c.keptFreeBytes); }));
    const std::vector<int32_t> expected{1, 2, -2};
    EXPECT_EQ(stages(), expected);
    expectAsBefore();
  }
}

// A data file whose bytes are not those its manifest names, its CRC right:
// found as it is written, and the update taken back.
TEST_F(FailedUpdate, AFileOtherThanItsManifestSaysTakesTheUpdateBack) {
  changeInstalled("data\\config.ini");  // or it is kept as installed, never read from the package
  offer("data-changed.zip", "9.3.0");
  EXPECT_FALSE(run());
  EXPECT_EQ(stages().back(), -3);
  EXPECT_EQ(errorOf(endReport()).substr(0, 23), kRefusedEntry);
  expectAsBefore();
}

TEST_F(FailedUpdate, AnEntryLargerThanItSaysTakesTheUpdateBack) {
  offer("grown.zip", "9.3.0");
  EXPECT_FALSE(run());
  EXPECT_EQ(stages().back(), -3);
  EXPECT_EQ(errorOf(endReport()).substr(0, 23), kRefusedEntry);
  expectAsBefore();
}

// A backup folder whose journal names a path outside the product folder is
// not ours: nothing is moved, deleted or put back anywhere. And while it is
// there no update makes a backup of its own over it: each fails before its
// clean-up, with everything as it was.
TEST_F(FailedUpdate, ABackupThatCannotBePutRightStopsEveryUpdateBeforeItsCleanUp) {
  const std::string outside = scratch.file("outside.txt");
  { std::ofstream(outside) << "outside"; }
  const std::string planted = productFolder() + "\\~korvane-update-planted";
  std::filesystem::create_directories(planted);
  { std::ofstream(planted + "\\0") << "planted"; }
  {
    std::ofstream journal(planted + "\\journal.txt", std::ios::binary);
    journal << "korvane update journal 1\nmove 0 ..\\..\\outside.txt\ncleared\n";
  }
  before = productNow();
  EXPECT_FALSE(recoverInterruptedUpdates(productFolder()).ok());
  EXPECT_TRUE(productNow() == before);
  EXPECT_EQ(readFile(outside), "outside");

  offer("korvane-9.3.0.zip", "9.3.0");
  EXPECT_FALSE(run());
  EXPECT_EQ(stages(), (std::vector<int32_t>{1, 2, 3, -3}));
  EXPECT_EQ(outcome.failedStep, InstallStep::kRecovery);
  EXPECT_EQ(errorOf(endReport()).substr(0, 29), "TSetUnzipBaseDir error code03");
  EXPECT_TRUE(productNow() == before) << "the update touched the product";
  EXPECT_EQ(readFile(outside), "outside");
  std::string folder, version;
  ASSERT_EQ(readProductRegistration(folder, version), 0);
  EXPECT_EQ(version, "9.2.190");

  // Gone (an administrator took it away): the next update runs.
  std::filesystem::remove_all(planted);
  expectUpdate();
  expectUsersFilesKept();
}

// 64 MB through a line that breaks every 8 MB, stalls once and then is
// reset once: installed, the file sent about once, the bar never going back.
TEST_F(InstallRun, LargePackageThroughABrokenLineInstalls) {
  ASSERT_TRUE(run()) << "the ordinary package, to compare with";
  const std::map<std::string, std::string> ordinary = filesUnder(productFolder());
  const size_t size = standin::controlRequest(standin::httpUrl("/served/products/korvane-large.zip")).body.size();
  ASSERT_GT(size, size_t{60} << 20);
  downloads.stallSeconds = 2;
  for (const char* line : {"package=cut&after=8388608", "package=stall&after=20000000",
                           "package=reset&after=30000000"}) {
    SCOPED_TRACE(line);
    offer("korvane-large.zip", "9.2.190");
    standin::setScenario(line);
    positions.clear();
    ASSERT_TRUE(run());
    long long sent = 0;
    for (int i = 0; i < standin::count(); ++i) {
      if (standin::recorded("path", i) == "/products/korvane-large.zip") sent += std::stoll(standin::recorded("sent", i));
    }
    EXPECT_LE(static_cast<double>(sent), 1.05 * static_cast<double>(size));
    const std::map<std::string, std::string> installed = filesUnder(productFolder());
    EXPECT_TRUE(installed.at("Korvane.exe") == ordinary.at("Korvane.exe"));
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
    EXPECT_EQ(stages().back(), 10);
  }
}

// The index of the stand-in's first record of a package request; -1: none.
int firstPackageRequest() {
  for (int i = 0; i < standin::count(); ++i) {
    if (standin::recorded("path", i).rfind("/products/", 0) == 0) return i;
  }
  return -1;
}

// The package bytes the stand-in sent since it was last reset.
long long packageBytesSent() {
  long long sent = 0;
  for (int i = 0; i < standin::count(); ++i) {
    if (standin::recorded("path", i).rfind("/products/", 0) == 0) sent += std::stoll(standin::recorded("sent", i));
  }
  return sent;
}

// A download the user stopped is kept: the next run of the same release
// goes on from it, another release starts over, and an installation leaves
// nothing of it.
TEST_F(InstallRun, AStoppedDownloadGoesOnInTheNextRunOfTheSameRelease) {
  const auto onPosition = listener.onPosition;
  const auto stopHalfWay = [&] {
    // Silence after 3 MB, as a line that stopped: the user gives up.
    standin::setScenario("package=stall&after=3000000");
    cancel = false;
    listener.onPosition = [&](int32_t position) {
      onPosition(position);
      if (position >= 30) cancel = true;
    };
    EXPECT_FALSE(run());
    EXPECT_EQ(outcome.error.code, ErrorCode::kCancelled);
    listener.onPosition = onPosition;
    cancel = false;
  };
  const uint64_t size = standin::controlRequest(standin::httpUrl("/served/products/korvane.zip")).body.size();

  stopHalfWay();
  ASSERT_EQ(packagePath, kKeptPackage);
  ASSERT_TRUE(std::filesystem::exists(kKeptPackage));
  ASSERT_TRUE(std::filesystem::exists(kKeptIdentity));
  const uint64_t held = std::filesystem::file_size(kKeptPackage);
  ASSERT_GT(held, 0u);
  ASSERT_LT(held, size);
  const long long first = packageBytesSent();

  standin::reset();
  ASSERT_TRUE(run());
  const int resumed = firstPackageRequest();
  EXPECT_EQ(standin::recorded("header:Range", resumed), "bytes=" + std::to_string(held) + "-");
  EXPECT_FALSE(standin::recorded("header:If-Range", resumed).empty());
  EXPECT_LE(static_cast<double>(first + packageBytesSent()), 1.05 * static_cast<double>(size));
  EXPECT_FALSE(std::filesystem::exists(kKeptPackage)) << "installed: nothing kept";
  EXPECT_FALSE(std::filesystem::exists(kKeptIdentity));

  // Kept of 9.2.190; the next run is offered 9.3.0. Nothing installed, so
  // that the whole package comes, not the ranges of an update.
  std::filesystem::remove_all(productFolder());
  stopHalfWay();
  ASSERT_TRUE(std::filesystem::exists(kKeptPackage));
  offer("korvane-9.3.0.zip", "9.3.0");
  ASSERT_TRUE(run());
  EXPECT_EQ(standin::recorded("header:Range", firstPackageRequest()), "") << "started over";
  EXPECT_EQ(stages().back(), 10);
}

// An update fetches only the entries the installation does not hold as
// they are, and gives the product a whole download gives; where ranges
// cannot serve, the whole package comes, and the log says why.
TEST_F(InstallRun, AnUpdateFetchesOnlyWhatChanged) {
  const auto installOld = [&] {
    forgetInstalledProduct();
    std::filesystem::remove_all(productFolder());
    offer("korvane.zip", "9.2.190");
    ASSERT_TRUE(run());
  };
  const auto logged = [&](const std::string& start) {
    return std::any_of(logLines.begin(), logLines.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; });
  };
  // What a whole download of 9.3.0 installs.
  std::filesystem::remove_all(productFolder());
  offer("korvane-9.3.0.zip", "9.3.0");
  ASSERT_TRUE(run());
  ASSERT_TRUE(logged("package download: the whole package, no release installed"));
  const std::map<std::string, std::string> whole = filesUnder(productFolder());
  const long long wholeBytes = packageBytesSent();

  // The release's own changes are what its files' bytes say: a build signs
  // each package's programs anew.
  const auto slashed = [](std::string name) {
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
  };
  const struct {
    const char* what;
    std::vector<const char*> changedOnDisk;  // since 9.2.190 was installed
    const char* scenario;
    const char* wholeBecause;  // the log's reason for the whole package; empty: by ranges
    bool planned;              // the plan was made (and logged) before the whole package came
  } cases[] = {
      {"what the release changed", {}, "", "", true},
      {"and a file changed since it was installed", {"data\\lang\\de.lng"}, "", "", true},
      {"every file changed since", {"Korvane.exe", "unins000.exe", "readme.txt", "uninstall.lst", "data\\config.ini",
                                    "data\\core.pak", "data\\lang\\de.lng", "data\\lang\\en.lng"},
       "", "more than half of the package changed", false},
      {"the installed manifest changed", {"release.manifest"}, "", "the installed release's manifest does not verify",
       false},
      {"a server that ignores ranges", {}, "package=no_ranges", "the server gives no ranges of it", false},
      {"a package that changes between requests", {}, "package=etag_changed&after=100000",
       "the server did not answer with the part asked for", true},
      {"ranges cut and gone on with", {}, "package=cut&after=30000", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    installOld();
    std::set<std::string> expected;  // what the plan fetches
    for (const auto& [name, bytes] : filesUnder(productFolder())) {
      if (name != "release.manifest" && whole.count(name) != 0 && whole.at(name) != bytes) expected.insert(slashed(name));
    }
    for (const char* name : c.changedOnDisk) {
      changeInstalledFile(name);
      expected.insert(slashed(name));
    }
    offer("korvane-9.3.0.zip", "9.3.0");
    if (*c.scenario != '\0') standin::setScenario(c.scenario);
    ASSERT_TRUE(run());
    std::set<std::string> fetched;
    for (const std::string& line : logLines) {
      if (line.rfind("package by ranges: fetched ", 0) == 0) fetched.insert(line.substr(27));
    }
    EXPECT_EQ(fetched, c.planned ? expected : std::set<std::string>());
    if (*c.wholeBecause == '\0') {
      const std::string summary = "package by ranges: " + std::to_string(whole.size() - 1 - expected.size()) +
                                  " entries kept, " + std::to_string(expected.size()) + " fetched";
      EXPECT_TRUE(logged(summary)) << summary;
      EXPECT_LT(packageBytesSent(), wholeBytes / 10) << "the end and the changed entries only";
    } else {
      EXPECT_TRUE(logged(std::string("package download: the whole package, ") + c.wholeBecause)) << c.wholeBecause;
      EXPECT_GT(packageBytesSent(), wholeBytes) << "the whole package";
    }
    EXPECT_TRUE(filesUnder(productFolder()) == whole) << "not what a whole download installs";
    EXPECT_FALSE(std::filesystem::exists(kKeptIdentity)) << "installed: nothing kept";
  }
}

// An update by ranges the user stopped goes on in the next run from the
// bytes its ranges had brought.
TEST_F(InstallRun, AStoppedUpdateByRangesGoesOnInTheNextRun) {
  offer("korvane.zip", "9.2.190");
  ASSERT_TRUE(run());
  // The package's end comes whole; the first range stops after 70000 bytes
  // and the line stays silent, until the user gives up.
  offer("korvane-9.3.0.zip", "9.3.0");
  standin::setScenario("package=stall&after=70000&times=2");
  const auto onPosition = listener.onPosition;
  listener.onPosition = [&](int32_t position) {
    onPosition(position);
    if (position > kDownloadFirstPosition) cancel = true;
  };
  EXPECT_FALSE(run());
  EXPECT_EQ(outcome.error.code, ErrorCode::kCancelled);
  listener.onPosition = onPosition;
  cancel = false;
  const std::optional<std::string> identity = [] {
    std::ifstream in(kKeptIdentity, std::ios::binary);
    return in ? std::optional<std::string>(std::string(std::istreambuf_iterator<char>(in), {})) : std::nullopt;
  }();
  ASSERT_TRUE(identity);
  unsigned long long held = 0, first = 0, last = 0;
  const size_t line = identity->find("\nranges ");
  ASSERT_NE(line, std::string::npos) << *identity;
  ASSERT_EQ(std::sscanf(identity->c_str() + line, "\nranges %llu %llu-%llu", &held, &first, &last), 3) << *identity;
  EXPECT_EQ(held, 70000u);

  offer("korvane-9.3.0.zip", "9.3.0");
  ASSERT_TRUE(run());
  EXPECT_EQ(standin::recorded("header:Range", firstPackageRequest() + 1),
            "bytes=" + std::to_string(first + held) + "-" + std::to_string(last))
      << "on from where the first range stopped";
  std::string folder, version;
  ASSERT_EQ(readProductRegistration(folder, version), 0);
  EXPECT_EQ(version, "9.3.0");
  EXPECT_FALSE(std::filesystem::exists(kKeptIdentity)) << "installed: nothing kept";
}

// A stop while the run waits for a busy server's next try ends it at once,
// as a stop during the transfer does.
TEST_F(InstallRun, CancelDuringAWaitEndsTheRunAtOnce) {
  downloads.longestWaitMs = -1;
  standin::setScenario("package=busy&retry_after=30&times=1000");
  std::chrono::steady_clock::time_point cancelled;
  std::thread canceller([&] {
    // The start report, the version check, the first (busy) package request.
    while (standin::count() < 3) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // well into the wait
    cancelled = std::chrono::steady_clock::now();
    cancel = true;
  });
  EXPECT_FALSE(run());
  const auto ended = std::chrono::steady_clock::now();
  canceller.join();
  EXPECT_LT(ended - cancelled, std::chrono::seconds(2));
  const std::string error = errorOf(endReport());
  EXPECT_EQ(error, "Operation was aborted by an application callback [cancelled by user]");
  EXPECT_EQ(requestsFor("/products/korvane.zip"), 1);
}

// What another process could try on the package: each one true when it
// got through.
struct Tampering {
  bool write = false, rename = false, remove = false, replace = false;
  bool any() const { return write || rename || remove || replace; }
};

Tampering tamperWith(const std::string& package, const std::string& other) {
  Tampering done;
  ScopedHandle writer(CreateFileA(package.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, 0, nullptr));
  done.write = static_cast<bool>(writer);
  writer.reset();
  done.rename = MoveFileA(package.c_str(), (package + ".moved").c_str()) != FALSE;
  done.remove = DeleteFileA(package.c_str()) != FALSE;
  done.replace = MoveFileExA(other.c_str(), package.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
  return done;
}

TEST(HeldFile, IsMadeNewAndHeldUntilDiscarded) {
  ScratchFolder scratch;
  std::filesystem::create_directories(scratch.path());
  const std::string other = scratch.file("other.zip");
  { std::ofstream(other, std::ios::binary) << "someone else's"; }
  HeldFile package(scratch.file("package.zip"));
  ASSERT_TRUE(package.create());
  ASSERT_TRUE(package.write("PK", 2));
  EXPECT_FALSE(package.create());  // once

  const Tampering done = tamperWith(package.path(), other);
  EXPECT_FALSE(done.write);
  EXPECT_FALSE(done.rename);
  EXPECT_FALSE(done.remove);
  EXPECT_FALSE(done.replace);
  // Reading is allowed, as the extraction did before it read through us.
  ScopedHandle reader(CreateFileA(package.path().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE |
                                  FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr));
  EXPECT_TRUE(reader);
  reader.reset();

  package.discard();
  EXPECT_FALSE(package.created());
  EXPECT_FALSE(std::filesystem::exists(package.path()));
}

TEST(HeldFile, NeverTouchesWhatIsAlreadyAtItsName) {
  ScratchFolder scratch;
  std::filesystem::create_directories(scratch.path());
  const std::string planted = scratch.file("package.zip");
  { std::ofstream(planted, std::ios::binary) << "planted"; }
  {
    HeldFile package(planted);
    EXPECT_FALSE(package.create());
    EXPECT_FALSE(package.write("x", 1));
  }  // and discarding it on the way out deletes nothing
  EXPECT_EQ(readFile(planted), "planted");
}

TEST_F(InstallRun, NobodyChangesThePackageBetweenItsDownloadAndItsExtraction) {
  // Paced, so that the download and the pause after it last.
  standin::setScenario("package=slow&piece=262144&delay_ms=60");
  const std::string other = scratch.file("other.zip");
  std::filesystem::create_directories(scratch.path());
  { std::ofstream(other, std::ios::binary) << "someone else's package"; }
  std::atomic<bool> downloading{false};
  std::atomic<bool> unpacking{false};
  listener.onPosition = [&](int32_t) { downloading = true; };
  listener.onStage = [&](int32_t stage) {
    events.push_back(stage);
    if (stage == InstallStage::Extracting) unpacking = true;
  };
  SystemSteps steps;
  steps.setPauseLimitForTesting(0);
  packagePath = steps.packagePath();
  const std::string path = packagePath;
  int attempts = 0;
  Tampering got;
  std::atomic<bool> finished{false};
  std::thread runner([&] {
    EXPECT_TRUE(runInstall(request, steps, listener, cancel).installed());
    finished = true;
  });
  while (!downloading && !finished) std::this_thread::yield();
  while (!unpacking && !finished) {
    const Tampering done = tamperWith(path, other);
    got.write |= done.write, got.rename |= done.rename, got.remove |= done.remove, got.replace |= done.replace;
    ++attempts;
  }
  runner.join();
  EXPECT_GT(attempts, 0);
  EXPECT_FALSE(got.write);
  EXPECT_FALSE(got.rename);
  EXPECT_FALSE(got.remove);
  EXPECT_FALSE(got.replace);
  // What is installed is what the stand-in sent.
  standin::reset();
  ScratchFolder probe;
  ASSERT_TRUE(downloadToFile(standin::packageAddress(), probe.file("package.zip")).ok());
  const Result unpacked = ZipExtractor().extractAll(probe.file("package.zip"), probe.file("unpacked"));
  ASSERT_TRUE(unpacked.ok()) << unpacked.text;
  EXPECT_EQ(readFile(productFolder() + "\\Korvane.exe"), readFile(probe.file("unpacked\\Korvane.exe")));
}

}  // namespace
