// The install job: one process-wide object that runs an installation on the
// install worker thread and reports to the window through two callbacks.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

// Stage numbers handed to Install::onStage. A successful run reports
// Started, Downloading, Extracting, CreatingShortcuts, Registering, Done in
// this order; a failed one ends with DownloadFailed or ExtractFailed. Every
// run's last report is exactly one of Done, DownloadFailed, ExtractFailed.
namespace InstallStage {
inline constexpr int32_t Started = 1;            // the package address is being asked for
inline constexpr int32_t Downloading = 2;        // download positions follow
inline constexpr int32_t Extracting = 3;         // the package is about to be unpacked
inline constexpr int32_t CreatingShortcuts = 4;  // the product's program is in place
inline constexpr int32_t Registering = 5;        // both links were attempted
inline constexpr int32_t Done = 10;              // installed; the end report follows
inline constexpr int32_t DownloadFailed = -2;    // no package file to unpack
inline constexpr int32_t ExtractFailed = -3;     // unpacking left no product program
}  // namespace InstallStage

// "https://" + downloadHost + "/products/korvane.zip": where the package is
// fetched from when the release service names none.
std::string fallbackPackageAddress();

class Install {
 public:
  // The single job object, created on first use (safely from any thread)
  // and destroyed at process exit.
  static Install& instance();

  virtual ~Install();
  Install(const Install&) = delete;
  Install& operator=(const Install&) = delete;

  // Maps a download percentage (0..100) to a progress position 5..85
  // (percent * 0.8 + 5, truncated) and hands it to onProgress with an empty
  // text. Called by the running download on the worker thread.
  void reportDownloadProgress(int32_t percent);

  // Windows only. Runs one installation into `productFolder` (the chosen
  // folder + "\Korvane", no trailing backslash) on the calling thread:
  // start report, package address (five tries, then the fixed address),
  // download (one more try from the fixed address), end of running copies,
  // clean-up, extraction, links, registration, end report. Reports every
  // stage through onStage, which must be set. Returns true when the
  // product's program is in place afterwards.
  bool run(const std::string& productFolder);

  // Asks a running run to give up its download, from any thread (the window
  // does when it is closed during an installation). The transfer stops at
  // once, no fallback download follows, and the run ends as a download
  // failure whose end report says the user cancelled. Once the package is
  // in, the run goes on to its end: the clean-up and the extraction are
  // never cut off half-way. A request holds until the run returns.
  void requestCancel() { cancelRequested_.store(true); }
  bool cancelRequested() const { return cancelRequested_.load(); }

  // Set by the window before a run; invoked on the worker thread.
  std::function<void(int32_t position, const std::string& text)> onProgress;
  std::function<void(int32_t stage)> onStage;
  // Full path of the current run's package file; empty before the first run.
  std::string packagePath;

 private:
  Install() = default;

  std::atomic<bool> cancelRequested_{false};
};

// `text` with every occurrence of `temporaryFolder` (the system's, ending in
// a backslash; ASCII letters compared without case) written "%TEMP%\": the
// end report names the package's path, and the temporary folder lies in the
// user's profile, under the user's name. An empty folder changes nothing.
std::string withTemporaryFolderHidden(const std::string& text, const std::string& temporaryFolder);

// Appended to the end report's text of a run whose download the user
// cancelled.
inline constexpr char kCancelledByUser[] = " [cancelled by user]";
