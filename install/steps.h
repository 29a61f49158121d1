// Every operation the install job calls, behind one interface: the real
// ones (install/system_steps.h) work over the services, the extraction and
// Windows; tests give their own. Portable.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/product.h"
#include "base/result.h"
#include "base/user_folders.h"
#include "rollback/update_points.h"

// Told a download's percentage (0..100), or -1 while nothing of a known size
// moves; false stops the transfer.
using PercentReport = std::function<bool(int32_t percent)>;

// What the end of a failed run says about the package.
struct PackageSize {
  uint32_t bytes = 0;      // 0 when it cannot be examined
  uint32_t lastError = 0;  // the system's last error, read after the size
};

class InstallSteps {
 public:
  virtual ~InstallSteps() = default;

  // The two reports to the telemetry service, best effort.
  virtual Result reportStart() = 0;
  virtual Result reportEnd(int status, const std::string& text, int elapsedSeconds) = 0;

  // Asks the release service for the package address and the version.
  // Accepted: both replaced, the address possibly empty. Otherwise both
  // stay as they were.
  virtual Result checkVersion(std::string& address, std::string& version) = 0;

  // Downloads `address` (announced as `version`; empty: nothing announced)
  // into the run's package file, which is made new on the first byte and
  // held from then on; a download that brings no byte makes none. Where an
  // earlier run kept part of the same release's package, it goes on from
  // there. Where `productFolder` holds a release of the maker's, only the
  // entries it does not hold as they are may be fetched (an update by
  // ranges), the rest then read from the folder. Fails with kTransferFailed
  // (libcurl beneath) or kCancelled.
  virtual Result download(const std::string& address, const std::string& version, const std::string& productFolder,
                          const PercentReport& progress) = 0;
  virtual bool packageMade() const = 0;
  // Takes the package from the file `path` instead of a download (a package
  // the user gave): held as the downloaded one is, never written or
  // deleted. Fails with kTransferFailed (the Win32 error beneath) when it
  // cannot be opened.
  virtual Result usePackage(const std::string& path) = 0;
  // Deletes the package file, if made; it can be made again afterwards.
  virtual void discardPackage() = 0;
  // Lets go of the package file, keeping what arrived for a later run of
  // the same release to go on from (a download the user stopped).
  virtual void keepPackage() = 0;
  // Where the package file is, or will be, made.
  virtual const std::string& packagePath() const = 0;
  // The user's folders the end report names only by their names: the
  // package's folder ("%TEMP%\\") and the profile ("%USERPROFILE%\\").
  virtual std::vector<UserFolder> userFolders() const = 0;
  virtual PackageSize packageSize() = 0;

  // Refuses (kPackageRefused, with the extraction's text) a package that
  // could not be installed into `productFolder`, before anything there is
  // touched: among the reasons, one that is not the maker's signed release,
  // or not the version the release service announced for the address it
  // came from (`announcedVersion`; empty: nothing was announced for it), or
  // older than what is installed. Succeeds with `version` set to the
  // package's own.
  virtual Result checkPackage(const std::string& productFolder, const std::string& announcedVersion,
                              std::string& version) = 0;
  // Ends running copies of `programName`, and waits a little for their end.
  virtual Result endRunningCopies(const std::string& programName) = 0;
  // Puts right an update of the folder that an earlier run left half-way
  // (rollback/update_backup.h). Fails while a backup of one is left: the
  // run then makes no backup of its own over it.
  virtual Result recoverInterruptedUpdates(const std::string& productFolder) = 0;
  // Clears what an earlier installation left in the folder into a backup,
  // which this run either restores or discards: what its list names and
  // what the package brings (kept names stay; so do the user's own files),
  // or every file where it left no list.
  virtual Result setPreviousFilesAside(const std::string& productFolder) = 0;
  // Unpacks the package into the folder; kExtractionFailed with the
  // extraction's text otherwise.
  virtual Result extractPackage(const std::string& productFolder) = 0;
  // The new files are all in place: an end from here on keeps them.
  virtual void newFilesInPlace() = 0;
  // Takes the update back: what it wrote goes, what was set aside returns.
  virtual Result restorePreviousFiles() = 0;
  // The update stays: what was set aside goes.
  virtual void discardPreviousFiles() = 0;
  virtual bool fileExists(const std::string& path) = 0;

  // The desktop and Start-menu links to `program`, named `name`. Both are
  // tried; the first failure is answered.
  virtual Result createLinks(const std::string& program, const std::string& name) = 0;
  virtual Result registerProduct(const ProductRegistration& registration) = 0;

  // The run's fixed pauses, and its clock (whole seconds).
  virtual void pause(int milliseconds) = 0;
  virtual int64_t secondsNow() = 0;

  // Whether the update goes on from `point` (a test may fail it there):
  // always, unless a test set a hook on the steps.
  virtual bool goesOnAt(UpdatePoint point) = 0;
};
