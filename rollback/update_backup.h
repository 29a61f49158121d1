// An update's backup of the installation it replaces. The clean-up moves
// what it takes (previous_files.h) into a new folder inside the product
// folder: a rename on the same volume, no copying, so the folder inherits
// the product folder's rights. The folder's name ends in twelve random
// characters and is made new, never taken over. Its journal (journal.h)
// names each move before it is made and is flushed to the disk, and then
// each file the extraction makes, so a run
// that is killed, or a machine that restarts, can be put right by the next
// installer or the uninstaller (recoverInterruptedUpdates). Windows only;
// paths are UTF-8.
#pragma once

#include <string>

#include "base/log_line.h"
#include "base/result.h"
#include "base/win_handles.h"
#include "rollback/journal.h"
#include "rollback/previous_files.h"
#include "rollback/update_points.h"

class UpdateBackup {
 public:
  explicit UpdateBackup(LogLine log = {}) : log_(std::move(log)) {}
  UpdateBackup(const UpdateBackup&) = delete;
  UpdateBackup& operator=(const UpdateBackup&) = delete;

  // The clean-up of `productFolder` under `scope`, into a backup. A folder
  // that does not exist yet, or holds nothing to take, needs none. A file
  // that cannot be moved (in use) stays, as the clean-up always let it. The
  // log is told how many files stay as not the product's. Fails when the
  // backup or its journal cannot be made (then nothing was moved), or when a
  // test stops it at one of its points.
  Result setPreviousFilesAside(const std::string& productFolder, const CleanupScope& scope);
  // The extraction made `relative` (a file, or a `folder`) new: a restore
  // removes it. Written as it happens, not flushed: a run that is ended
  // leaves it with the system, which writes it out; markExtracted flushes.
  void recordMade(const std::string& relative, bool folder);
  // The new files are all in place: a run ended from here on keeps them.
  void markExtracted();
  // Takes the update back: what it made goes, the previous files return,
  // and the backup with them. Fails, keeping the backup, when a file
  // cannot be put back.
  Result restore();
  // The update stays: the backup is deleted.
  void discard();

  // Whether a backup is held.
  bool held() const { return !backup_.empty(); }

  // Test hook: told of the clean-up's points (kFirstMove, kHalfMoves);
  // false fails it there.
  void setPointHookForTesting(UpdatePointHook hook) { points_ = std::move(hook); }

 private:
  // Adds to the journal; false when it could not be written (or flushed).
  bool append(const std::string& line, bool flush);

  LogLine log_;
  std::wstring product_;  // ending in a backslash
  std::wstring backup_;   // ending in a backslash; empty: none
  ScopedHandle journalFile_;
  Journal journal_;
  UpdatePointHook points_;
};

// Puts right every update of `productFolder` that a run left half-way, the
// newest first (an older one's files lie below a later one's): the previous
// files come back when the extraction had not finished (or was being taken
// back), else the backup goes. A backup folder that is a link, or whose
// journal is not one of ours, is left alone. `log` is told what was found
// and done. Succeeds when no backup is left; otherwise fails with
// kExtractionFailed and the extraction's text for a base folder it cannot
// use ("TSetUnzipBaseDir error code03"): no update may start over a backup
// that is still there, or it would be lost.
Result recoverInterruptedUpdates(const std::string& productFolder, const LogLine& log = {});
