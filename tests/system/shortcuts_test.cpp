// Links written through the shell and read back through IShellLinkA, in the
// prefix's all-users folders and in scratch folders.
#include "system/shortcuts.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "base/win_handles.h"
#include "tests/support/scratch.h"

namespace {

constexpr char kProgram[] = "C:\\Program Files (x86)\\Korvane\\Korvane.exe";

// What readLink found in a link. The index starts at -1, which no case expects, so one that was
// never filled in cannot pass for 0.
struct LinkProperties {
  std::string target;
  std::string folder;
  std::string icon;
  int iconIndex = -1;
  std::string description;
};

// Reads a link file back on a thread of its own, so that this thread's COM
// state is never what a test looks at.
std::optional<LinkProperties> readLink(const std::string& path) {
  // Stays empty if COM, the link object or the loading fails. The thread writes it by reference,
  // which is sound because join() comes before the return.
  std::optional<LinkProperties> read;
  std::thread([&] {
    if (FAILED(CoInitialize(nullptr))) return;
    {
      // The inner block ends the lives of `link` and `file` before CoUninitialize: COM objects
      // must be released while COM is still up on their thread.
      ScopedCom<IShellLinkA> link;
      void* created = nullptr;
      if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                  &created))) {
        return;
      }
      link.reset(static_cast<IShellLinkA*>(created));
      void* persist = nullptr;
      if (FAILED(link.get()->QueryInterface(IID_IPersistFile, &persist))) return;
      const ScopedCom<IPersistFile> file(static_cast<IPersistFile*>(persist));
      // IPersistFile::Load takes a wide path, even though the link's properties are read through
      // the ANSI interface.
      const std::wstring widePath = std::filesystem::path(path).wstring();
      if (FAILED(file.get()->Load(widePath.c_str(), STGM_READ))) return;
      char text[MAX_PATH] = {};
      LinkProperties properties;
      // SLGP_RAWPATH gives the target as it is stored, without expanding environment variables.
      // One buffer serves all four calls, so each text is copied out before the next call
      // overwrites it.
      link.get()->GetPath(text, MAX_PATH, nullptr, SLGP_RAWPATH);
      properties.target = text;
      link.get()->GetWorkingDirectory(text, MAX_PATH);
      properties.folder = text;
      link.get()->GetIconLocation(text, MAX_PATH, &properties.iconIndex);
      properties.icon = text;
      link.get()->GetDescription(text, MAX_PATH);
      properties.description = text;
      read = properties;
    }
    CoUninitialize();
  }).join();
  return read;
}

// True for folders too, which the last test relies on when it checks that no "missing" folder was
// made.
bool fileExists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string specialFolder(int id) {
  char path[MAX_PATH] = {};
  // EXPECT, not ASSERT: a fatal assertion returns without a value and does not compile in a
  // function that returns one.
  EXPECT_TRUE(SUCCEEDED(SHGetFolderPathA(nullptr, id, nullptr, SHGFP_TYPE_CURRENT, path)));
  return path;
}

// What the prefix had at `path` before the test, put back afterwards.
class SavedFile {
 public:
  explicit SavedFile(std::string path) : path_(std::move(path)) {
    // Kept apart from the content, as an empty file and a missing one would otherwise look the
    // same when it comes to restoring.
    existed_ = fileExists(path_);
    if (existed_) content_ = readFile(path_);
  }
  ~SavedFile() {
    // With an error code, remove() reports a failure instead of throwing out of the destructor. A
    // file that is already gone is no error.
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
    // Binary in both directions matters for a link file, whose bytes must come back without
    // newline translation.
    if (existed_) std::ofstream(path_, std::ios::binary) << content_;
  }
  // A copy would restore the same path a second time when it goes out of scope.
  SavedFile(const SavedFile&) = delete;
  SavedFile& operator=(const SavedFile&) = delete;

 private:
  std::string path_;
  bool existed_ = false;
  std::string content_;
};

TEST(PlacedShortcuts, LieInTheAllUsersDesktopAndStartMenuAndPointAtTheProgram) {
  const std::string desktop = specialFolder(CSIDL_COMMON_DESKTOPDIRECTORY);
  const std::string startMenu = specialFolder(CSIDL_COMMON_STARTMENU);
  // The three guards are made before any link changes, and their destructors also run when an
  // ASSERT leaves the test early.
  const SavedFile savedDesktop(desktop + "\\Korvane.lnk");
  const SavedFile savedStartMenu(startMenu + "\\Korvane.lnk");
  const SavedFile savedPrograms(startMenu + "\\Programs\\Korvane.lnk");
  // Its content is already held by savedPrograms. Removed so that a link found there at the end
  // can only have come from the calls below.
  DeleteFileA((startMenu + "\\Programs\\Korvane.lnk").c_str());

  // Twice, to another program the second time: the links are rewritten.
  for (const std::string& program :
       {std::string("C:\\Old\\Korvane\\Korvane.exe"), std::string(kProgram)}) {
    createDesktopShortcut(program, "Korvane", 0);
    createStartMenuShortcut(program, "Korvane", 0);
  }
  for (const std::string& link : {desktop + "\\Korvane.lnk", startMenu + "\\Korvane.lnk"}) {
    SCOPED_TRACE(link);
    const auto read = readLink(link);
    ASSERT_TRUE(read);
    // The second round's program. A link that was not rewritten would still name
    // "C:\Old\Korvane\Korvane.exe".
    EXPECT_EQ(read->target, kProgram);
    EXPECT_EQ(read->folder, "C:\\Program Files (x86)\\Korvane");
    EXPECT_EQ(read->icon, kProgram);
    EXPECT_EQ(read->iconIndex, 0);
    EXPECT_FALSE(read->description.empty());
  }
  // At the top of the Start menu, not in Programs, and no second name.
  EXPECT_FALSE(fileExists(startMenu + "\\Programs\\Korvane.lnk"));
  for (const std::string& folder : {desktop, startMenu}) {
    int links = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      // rfind with position 0 tests for a prefix, so a second link such as "Korvane (2).lnk" would
      // be counted too and make the total 2.
      if (entry.path().filename().string().rfind("Korvane", 0) == 0) ++links;
    }
    EXPECT_EQ(links, 1) << folder;
  }
}

// The working folder is the target up to its last backslash, which is itself dropped:
// "D:\Korvane.exe" gives "D:", not "D:\". All cases write the same link file, so each one after
// the first also replaces the one before.
TEST(CreateShortcut, TakesTheWorkingFolderFromTheTargetAndTheGivenIcon) {
  ScratchFolder scratch;
  const struct {
    const char* target;
    int iconIndex;
    const char* folder;
  } cases[] = {
      {"C:\\Program Files (x86)\\Korvane\\Korvane.exe", 0, "C:\\Program Files (x86)\\Korvane"},
      {"D:\\Korvane.exe", 3, "D:"},
      // No backslash: the whole target.
      {"Korvane.exe", 1, "Korvane.exe"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    const std::string link = scratch.file("Korvane.lnk");
    ASSERT_TRUE(createShortcut(c.target, link, c.iconIndex).ok());
    const auto read = readLink(link);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->folder, c.folder);
    EXPECT_EQ(read->iconIndex, c.iconIndex);
  }
}

// A thread's COM state, probed with CoInitializeEx for the multi-threaded
// apartment: S_OK on a thread without COM, S_FALSE in that apartment and
// RPC_E_CHANGED_MODE in a single-threaded one. (The probe is undone again.)
HRESULT probeApartment() {
  const HRESULT probe = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  // S_FALSE counts as success and must be balanced as well. After RPC_E_CHANGED_MODE nothing was
  // entered, and a CoUninitialize would take away the caller's own apartment.
  if (SUCCEEDED(probe)) CoUninitialize();
  return probe;
}

struct Apartments {
  // E_FAIL is none of the results the tests expect, so a probe that never ran is noticed.
  HRESULT afterCall = E_FAIL;     // the thread's state right after `call`
  HRESULT afterCleanup = E_FAIL;  // once `cleanup` undid what `setup` did
};

// Runs setup, call and cleanup on a thread of their own.
Apartments apartmentsAround(const std::function<void()>& setup, const std::function<void()>& call,
                            const std::function<void()>& cleanup) {
  Apartments seen;
  std::thread([&] {
    setup();
    call();
    // Before the cleanup, so a call that left COM once too often shows here: in the
    // single-threaded case the probe would give S_OK instead of RPC_E_CHANGED_MODE.
    seen.afterCall = probeApartment();
    cleanup();
    // Shows the opposite mistake. If the call entered COM without leaving it, one entry would
    // outlast the cleanup and the probe would not give S_OK.
    seen.afterCleanup = probeApartment();
  }).join();
  return seen;
}

TEST(CreateShortcut, LeavesTheThreadsComAsItFoundIt) {
  ScratchFolder scratch;
  const auto nothing = [] {};
  // A failed ASSERT in a lambda leaves only that lambda, so the call and the cleanup would still
  // run.
  const auto enterSingle = [] { ASSERT_EQ(CoInitialize(nullptr), S_OK); };
  const auto enterMulti = [] { ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK); };
  const auto leave = [] { CoUninitialize(); };
  const struct {
    const char* apartment;
    std::function<void()> setup;
    std::function<void()> cleanup;
    HRESULT afterCall;
  } cases[] = {
      {"none", nothing, nothing, S_OK},
      {"single-threaded", enterSingle, leave, RPC_E_CHANGED_MODE},
      {"multi-threaded", enterMulti, leave, S_FALSE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.apartment);
    const std::string link = scratch.file(std::string(c.apartment) + ".lnk");
    // Starts as a failure, so that the check for ok() cannot pass unless createShortcut really ran
    // and replaced it.
    Result result = Result::failure(ErrorCode::kShell, "not called");
    const Apartments seen = apartmentsAround(
        c.setup, [&] { result = createShortcut(kProgram, link, 0); }, c.cleanup);
    EXPECT_EQ(seen.afterCall, c.afterCall);
    EXPECT_EQ(seen.afterCleanup, S_OK);
    EXPECT_TRUE(result.ok()) << result.text;
    EXPECT_TRUE(fileExists(link));
  }
}

TEST(CreateShortcut, RefusesAMissingOrOverlongPathWithoutTouchingCom) {
  ScratchFolder scratch;
  const std::string link = scratch.file("Korvane.lnk");
  // 3 + 256 + 4 characters, just above MAX_PATH, which is 260.
  const std::string longPath = "C:\\" + std::string(256, 'k') + ".exe";  // 263 characters
  const struct {
    const char* what;
    std::string target;
    std::string link;
  } cases[] = {
      {"no target", "", link},
      {"long target", longPath, link},
      {"long link path", kProgram, scratch.file(std::string(260, 'k') + ".lnk")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Result result;
    const auto nothing = [] {};
    // S_OK says that the thread is without COM after the refusal.
    EXPECT_EQ(apartmentsAround(
                  nothing, [&] { result = createShortcut(c.target, c.link, 0); }, nothing)
                  .afterCall,
              S_OK);
    EXPECT_EQ(result.code, ErrorCode::kBadArgument);
    EXPECT_EQ(result.cause, 87);
    EXPECT_FALSE(fileExists(c.link));
  }
}

TEST(CreateShortcut, ReportsALinkThatCannotBeSaved) {
  ScratchFolder scratch;
  // The folder "missing" is not there, so the link object can be set up but not saved.
  const std::string link = scratch.file("missing\\Korvane.lnk");
  const Result result = createShortcut(kProgram, link, 0);
  EXPECT_EQ(result.code, ErrorCode::kShell);
  EXPECT_EQ(result.source, ErrorSource::kHresult);
  // The cause carries the HRESULT as a number; FAILED looks at its sign, hence the cast back.
  EXPECT_TRUE(FAILED(static_cast<HRESULT>(result.cause)));
  // The missing folder is not created along the way either.
  EXPECT_FALSE(fileExists(scratch.file("missing")));
}

}  // namespace
