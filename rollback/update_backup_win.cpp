#include "rollback/update_backup.h"

#include <windows.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/formatted.h"
#include "base/wide_text.h"
#include "extract/failure_texts.h"
#include "rollback/previous_files.h"
#include "system/utilities.h"

namespace {

constexpr wchar_t kJournalName[] = L"journal.txt";
// What the window and the end report say of a failed backup: what they say
// of a base folder the extraction cannot use. The log says "backup failed".
constexpr const char* kNoBackup = kBaseDirErrorText;
// A journal is a few lines per file; anything larger is not one of ours.
constexpr LONGLONG kJournalLimit = 16 << 20;

std::wstring withoutSeparator(const std::wstring& folder) { return folder.substr(0, folder.size() - 1); }

// Digits are ASCII: the narrow number widened, as std::to_wstring would
// format it through the C library's wide printf (12 KB of the program).
std::wstring backupFileOf(const std::wstring& backup, int64_t number) {
  const std::string digits = std::to_string(number);
  return backup + std::wstring(digits.begin(), digits.end());
}

bool isLink(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool writeAll(HANDLE file, const std::string& text) {
  DWORD written = 0;
  return WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) && written == text.size();
}

// Deletes a file or a link; a read-only file too, which the clean-up may
// have moved aside.
void deleteEntry(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    RemoveDirectoryW(path.c_str());  // a folder link: never what it points to
    return;
  }
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    SetFileAttributesW(path.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
  }
  DeleteFileW(path.c_str());
}

// Whether every folder between `product` and `relative`'s file is a real
// folder of the product: nothing put back may land elsewhere through a link
// planted after the run ended.
bool parentsAreRealFolders(const std::wstring& product, const std::wstring& relative) {
  for (size_t at = relative.find(L'\\'); at != std::wstring::npos; at = relative.find(L'\\', at + 1)) {
    const DWORD attributes = GetFileAttributesW((product + relative.substr(0, at)).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 || isLink(attributes)) {
      return false;
    }
  }
  return true;
}

// Puts the file `from` (a backup file) back at `to`. Something at `to` that
// the update did not make (the journal does not name it) is never removed:
// it is renamed aside beside it, and the previous file goes back all the
// same.
bool moveBack(const std::wstring& from, const std::wstring& to, const std::string& relative, const LogLine& log) {
  if (MoveFileExW(from.c_str(), to.c_str(), 0)) return true;
  const DWORD error = GetLastError();
  if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) return false;
  const std::wstring aside = to + L".kept-" + toWide(CP_UTF8, randomName(8));
  if (!MoveFileExW(to.c_str(), aside.c_str(), 0)) return false;
  if (log) log(formatted("update backup: %s was made by another program; kept as %s", relative.c_str(), toUtf8(aside).c_str()));
  return MoveFileExW(from.c_str(), to.c_str(), 0) != FALSE;
}

// Removes what the update made: the files its journal names, then the
// folders it made, the deepest first and only once empty. An older
// installer's journal names none: what the clean-up would take, but for
// the files that stayed in place, was the update's.
void removeWhatItMade(const std::wstring& product, const std::wstring& backup, const Journal& journal) {
  if (journal.version >= 2) {
    for (auto made = journal.madeFiles.rbegin(); made != journal.madeFiles.rend(); ++made) {
      const std::wstring relative = toWide(CP_UTF8, *made);
      if (!relative.empty() && parentsAreRealFolders(product, relative)) deleteEntry(product + relative);
    }
    std::vector<std::string> folders = journal.madeFolders;
    std::stable_sort(folders.begin(), folders.end(), [](const std::string& a, const std::string& b) {
      return std::count(a.begin(), a.end(), '\\') > std::count(b.begin(), b.end(), '\\');
    });
    for (const std::string& folder : folders) {
      const std::wstring relative = toWide(CP_UTF8, folder);
      // Never a link: RemoveDirectory takes a link away, never what is behind it.
      if (!relative.empty() && parentsAreRealFolders(product, relative)) RemoveDirectoryW((product + relative).c_str());
    }
    return;
  }
  std::vector<std::wstring> stayed;
  for (const JournalMove& move : journal.moves) {
    if (GetFileAttributesW(backupFileOf(backup, move.number).c_str()) == INVALID_FILE_ATTRIBUTES) {
      stayed.push_back(toWide(CP_UTF8, move.path));
    }
  }
  for (const PreviousFile& written : previousFilesIn(product)) {
    bool keep = false;
    for (const std::wstring& name : stayed) keep = keep || name == written.relative;
    if (!keep) deleteEntry(written.path);
  }
}

// Takes an update back from its journal: what it made goes (once every move
// was made; a file whose backup is missing stayed in place and is left),
// then the previous files return, last first. `mark` writes a line to the
// journal. True when every one is back.
bool putBack(const std::wstring& product, const std::wstring& backup, Journal& journal,
             const std::function<void(const char*)>& mark, const LogLine& log) {
  if (journal.cleared && !journal.emptied) {
    removeWhatItMade(product, backup, journal);
    journal.emptied = true;
    mark("emptied");
  }
  bool all = true;
  for (auto move = journal.moves.rbegin(); move != journal.moves.rend(); ++move) {
    const std::wstring from = backupFileOf(backup, move->number);
    if (GetFileAttributesW(from.c_str()) == INVALID_FILE_ATTRIBUTES) continue;  // never moved
    const std::wstring relative = toWide(CP_UTF8, move->path);
    if (relative.empty() || !parentsAreRealFolders(product, relative) ||
        !moveBack(from, product + relative, move->path, log)) {
      all = false;
      if (log) log(formatted("update backup: %s could not be put back (%lu)", move->path.c_str(), GetLastError()));
    }
  }
  return all;
}

// Deletes a backup: its files, its journal, the folder.
void deleteBackup(const std::wstring& backup, const Journal& journal) {
  for (const JournalMove& move : journal.moves) deleteEntry(backupFileOf(backup, move.number));
  DeleteFileW((backup + kJournalName).c_str());
  RemoveDirectoryW(withoutSeparator(backup).c_str());
}

}  // namespace

bool UpdateBackup::append(const std::string& line, bool flush) {
  return journalFile_ && writeAll(journalFile_.get(), line) && (!flush || FlushFileBuffers(journalFile_.get()));
}

Result UpdateBackup::setPreviousFilesAside(const std::string& productFolder, const CleanupScope& scope) {
  product_ = toWide(CP_UTF8, productFolder);
  if (product_.empty()) return Result::failure(ErrorCode::kBackupFailed, kNoBackup);
  if (product_.back() != L'\\') product_ += L'\\';
  size_t notOurs = 0;
  const std::vector<PreviousFile> previous = previousFilesIn(product_, scope, &notOurs);
  if (log_ && !scope.takesEverything()) {
    log_(formatted("clean-up: %lu files left in place, not the product's", static_cast<unsigned long>(notOurs)));
  }
  if (previous.empty()) return Result::success();

  const std::string name = randomName(12);
  std::wstring backup = product_ + kBackupFolderPrefix + toWide(CP_UTF8, name) + L"\\";
  // New, never one that is there already.
  if (name.empty() || !CreateDirectoryW(withoutSeparator(backup).c_str(), nullptr)) {
    const DWORD error = GetLastError();
    if (log_) log_(formatted("update backup: the folder cannot be made (%lu)", error));
    return Result::failure(ErrorCode::kBackupFailed, kNoBackup, ErrorSource::kWin32, static_cast<int32_t>(error));
  }
  backup_ = std::move(backup);
  journalFile_.reset(CreateFileW((backup_ + kJournalName).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
  // Every move is named, and on the disk, before the first is made.
  std::string lines = std::string(kJournalFirstLine) + "\n";
  for (size_t i = 0; i < previous.size(); ++i) {
    JournalMove move{static_cast<int64_t>(i), toUtf8(previous[i].relative)};
    lines += journalMoveLine(move.number, move.path);
    journal_.moves.push_back(std::move(move));
  }
  if (!journalFile_ || !writeAll(journalFile_.get(), lines) || !FlushFileBuffers(journalFile_.get())) {
    const DWORD error = GetLastError();
    if (log_) log_(formatted("update backup: the journal cannot be written (%lu)", error));
    journalFile_.reset();
    DeleteFileW((backup_ + kJournalName).c_str());
    RemoveDirectoryW(withoutSeparator(backup_).c_str());
    backup_.clear();
    journal_ = Journal{};
    return Result::failure(ErrorCode::kBackupFailed, kNoBackup, ErrorSource::kWin32, static_cast<int32_t>(error));
  }

  size_t stayed = 0;
  for (size_t i = 0; i < previous.size(); ++i) {
    // A file in use stays, as it always did; the extraction then decides.
    if (!MoveFileExW(previous[i].path.c_str(), backupFileOf(backup_, static_cast<int64_t>(i)).c_str(), 0)) ++stayed;
    const bool goOn = (i != 0 || passes(points_, UpdatePoint::kFirstMove)) &&
                      (i != previous.size() / 2 || passes(points_, UpdatePoint::kHalfMoves));
    if (!goOn) return Result::failure(ErrorCode::kBackupFailed, kNoBackup);
  }
  // Without it on the disk, a run ended during the extraction could not
  // tell the new files from the previous ones: no extraction then.
  if (!append("cleared\n", true)) {
    if (log_) log_(formatted("update backup: the journal cannot be written (%lu)", GetLastError()));
    return Result::failure(ErrorCode::kBackupFailed, kNoBackup);
  }
  journal_.cleared = true;
  if (log_) {
    log_(formatted("update backup: %lu files set aside in %s, %lu stayed",
                   static_cast<unsigned long>(previous.size() - stayed), toUtf8(withoutSeparator(backup_)).c_str(),
                   static_cast<unsigned long>(stayed)));
  }
  return Result::success();
}

void UpdateBackup::recordMade(const std::string& relative, bool folder) {
  if (!held()) return;
  (folder ? journal_.madeFolders : journal_.madeFiles).push_back(relative);
  append(journalMadeLine(relative, folder), false);
}

void UpdateBackup::markExtracted() {
  journal_.extracted = true;
  append("extracted\n", true);
}

Result UpdateBackup::restore() {
  if (!held()) return Result::success();
  journal_.restoring = true;
  append("restoring\n", true);
  const bool all = putBack(
      product_, backup_, journal_, [this](const char* line) { append(std::string(line) + "\n", true); }, log_);
  if (!all) return Result::failure(ErrorCode::kBackupFailed, kNoBackup);
  journalFile_.reset();
  deleteBackup(backup_, journal_);
  backup_.clear();
  return Result::success();
}

void UpdateBackup::discard() {
  if (!held()) return;
  journalFile_.reset();
  deleteBackup(backup_, journal_);
  backup_.clear();
}

Result recoverInterruptedUpdates(const std::string& productFolder, const LogLine& log) {
  std::wstring product = toWide(CP_UTF8, productFolder);
  if (product.empty()) return Result::success();
  if (product.back() != L'\\') product += L'\\';
  const DWORD attributes = GetFileAttributesW(withoutSeparator(product).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 || isLink(attributes)) {
    return Result::success();
  }
  struct Found {
    std::wstring folder;
    ULONGLONG made = 0;
  };
  std::vector<Found> backups;
  int left = 0;
  {
    WIN32_FIND_DATAW entry{};
    ScopedFind find(FindFirstFileW((product + kBackupFolderPrefix + L"*").c_str(), &entry));
    if (!find) return Result::success();
    do {
      const std::string name = toUtf8(entry.cFileName);
      if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 || isLink(entry.dwFileAttributes)) {
        if (log) log(formatted("update backup %s: not a folder of ours, left alone", name.c_str()));
        ++left;
        continue;
      }
      backups.push_back({product + entry.cFileName + L"\\",
                         (static_cast<ULONGLONG>(entry.ftCreationTime.dwHighDateTime) << 32) |
                             entry.ftCreationTime.dwLowDateTime});
    } while (FindNextFileW(find.get(), &entry));
  }
  // A later update set aside what an earlier one had written: it goes back
  // first, and the earlier one's files then return over it.
  std::stable_sort(backups.begin(), backups.end(), [](const Found& a, const Found& b) { return a.made > b.made; });

  for (const Found& found : backups) {
    const std::wstring& backup = found.folder;
    const std::string name = toUtf8(withoutSeparator(backup));
    ScopedHandle file(CreateFileW((backup + kJournalName).c_str(), GENERIC_READ | FILE_APPEND_DATA, FILE_SHARE_READ,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION facts{};
    LARGE_INTEGER size{};
    std::string text;
    if (file && GetFileInformationByHandle(file.get(), &facts) && !isLink(facts.dwFileAttributes) &&
        GetFileSizeEx(file.get(), &size) && size.QuadPart <= kJournalLimit) {
      text.resize(static_cast<size_t>(size.QuadPart));
      DWORD read = 0;
      if (!text.empty() && (!ReadFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &read, nullptr) ||
                            read != text.size())) {
        text.clear();
      }
    }
    std::optional<Journal> journal = readJournal(text);
    if (!journal) {
      if (log) log(formatted("update backup %s: no journal of ours, left alone", name.c_str()));
      ++left;
      continue;
    }
    if (journal->takenBack()) {
      const auto mark = [&](const char* line) {
        writeAll(file.get(), std::string(line) + "\n");
        FlushFileBuffers(file.get());
      };
      if (!journal->restoring) mark("restoring");
      journal->restoring = true;
      const bool all = putBack(product, backup, *journal, mark, log);
      if (log) log(formatted("update backup %s: an update ended half-way, taken back%s", name.c_str(),
                             all ? "" : "; some files are still in the backup"));
      if (!all) {
        ++left;
        continue;
      }
    } else if (log) {
      log(formatted("update backup %s: an update ended after its files were in place, kept", name.c_str()));
    }
    file.reset();
    deleteBackup(backup, *journal);
  }
  if (left == 0) return Result::success();
  if (log) log(formatted("update backup: %d backups of earlier updates could not be put right", left));
  return Result::failure(ErrorCode::kBackupFailed, kNoBackup);
}
