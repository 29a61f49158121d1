#include "rollback/journal.h"

#include <charconv>

#include "base/formatted.h"
#include "base/utf8.h"

bool staysInside(std::string_view path) {
  if (path.empty() || !isValidUtf8(path)) return false;
  for (const char c : path) {
    if (static_cast<unsigned char>(c) < 0x20 || c == ':' || c == '/') return false;
  }
  // A leading, doubled or trailing backslash leaves an empty part here, so "\a", "a\\b" and "a\"
  // are all refused.
  size_t start = 0;
  for (;;) {
    const size_t end = path.find('\\', start);
    const std::string_view part = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

std::optional<Journal> readJournal(std::string_view text) {
  Journal journal;
  bool first = true;
  size_t at = 0;
  for (size_t end = text.find('\n'); end != std::string_view::npos; at = end + 1, end = text.find('\n', at)) {
    const std::string_view line = text.substr(at, end - at);
    if (first) {
      if (line == kJournalFirstLine) {
        journal.version = 2;
      } else if (line == kOlderJournalFirstLine) {
        journal.version = 1;
      } else {
        return std::nullopt;
      }
      first = false;
    } else if (journal.version >= 2 && (line.rfind("made ", 0) == 0 || line.rfind("made-folder ", 0) == 0)) {
      const bool folder = line.rfind("made-folder ", 0) == 0;
      std::string path(line.substr(folder ? 12 : 5));
      if (!staysInside(path)) return std::nullopt;
      (folder ? journal.madeFolders : journal.madeFiles).push_back(std::move(path));
    } else if (line.rfind("move ", 0) == 0) {
      const std::string_view rest = line.substr(5);
      const size_t space = rest.find(' ');
      JournalMove move;
      const auto [past, error] = std::from_chars(rest.data(), rest.data() + (space == std::string_view::npos ? 0 : space),
                                                 move.number);
      if (space == std::string_view::npos || error != std::errc() || past != rest.data() + space || move.number < 0) {
        return std::nullopt;
      }
      move.path = std::string(rest.substr(space + 1));
      if (!staysInside(move.path)) return std::nullopt;
      journal.moves.push_back(std::move(move));
    } else if (line == "cleared") {
      journal.cleared = true;
    } else if (line == "extracted") {
      journal.extracted = true;
    } else if (line == "restoring") {
      journal.restoring = true;
    } else if (line == "emptied") {
      journal.emptied = true;
    } else {
      return std::nullopt;
    }
  }
  if (first) return std::nullopt;
  return journal;
}

std::string journalMoveLine(int64_t number, const std::string& path) {
  return formatted("move %lld %s\n", static_cast<long long>(number), path.c_str());
}

std::string journalMadeLine(const std::string& path, bool folder) {
  return (folder ? "made-folder " : "made ") + path + "\n";
}
