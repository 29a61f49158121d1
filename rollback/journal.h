// The journal an update keeps in its backup folder: every file the clean-up
// is about to move aside, written (and flushed) before the first move, then
// every file and folder the extraction makes, and how far the update got. A
// file whose backup is not there was never moved: the run ended first, or
// it could not be moved (in use) and stayed. A run that ends half-way
// leaves it behind, and the next one reads it to put the product back,
// removing exactly what the update made: never a file it did not write.
// Portable; the moves are update_backup.h's.
//
// One line each, UTF-8, ended by "\n"; a last line without its end was
// being written when the run ended, and is not counted:
//   korvane update journal 2      the first line (1: older installers, which
//                                 named nothing the extraction made)
//   move <n> <path>               <path> (relative to the product folder,
//                                 backslashes) goes to the backup file <n>
//   cleared                       every move is made: the extraction starts
//   made <path>                   the extraction made this file new
//   made-folder <path>            ... this folder
//   extracted                     the new files are all in place
//   restoring                     the update is being taken back
//   emptied                       what the update wrote is gone again
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr char kJournalFirstLine[] = "korvane update journal 2";
inline constexpr char kOlderJournalFirstLine[] = "korvane update journal 1";

struct JournalMove {
  int64_t number = 0;  // the file's name in the backup folder
  std::string path;    // where it was, relative to the product folder
};

struct Journal {
  int version = 2;
  std::vector<JournalMove> moves;
  // What the extraction made; version 1 journals name none, and their
  // update's files are told from the user's by the clean-up's rules.
  std::vector<std::string> madeFiles;
  std::vector<std::string> madeFolders;
  bool cleared = false;
  bool extracted = false;
  bool restoring = false;
  bool emptied = false;

  // Whether a run that ended now is taken back (the previous files return)
  // rather than kept (the backup goes).
  bool takenBack() const { return restoring || !extracted; }
};

// The journal in `text`; none when it is not one of ours: another first
// line, a line it does not know, or a path that could lead out of the
// product folder.
std::optional<Journal> readJournal(std::string_view text);

// A path relative to the product folder that stays inside it: not empty, no
// drive, no stream, no root, no "." or ".." part, no empty part, no control
// character, valid UTF-8.
bool staysInside(std::string_view relativePath);

std::string journalMoveLine(int64_t number, const std::string& path);
std::string journalMadeLine(const std::string& path, bool folder);
