#include "app/command_line.h"

#include "base/ascii.h"
#include "language/language_choice.h"
#include "language/text_table.h"

std::string optionsHelp(const TextTable& language) {
  return fillText(language.text(texts::kOptionsHelp), {{"tags", languageTags()}});
}

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

// `option` without its "/" or "-" when it starts with `name` (case
// ignored); the rest after the name goes to `value`.
bool named(std::string_view option, std::string_view name, std::string_view& value) {
  // The length test comes first: it makes option[0] safe to read even for an empty option, such as
  // a bare pair of quotes.
  if (option.size() < 1 + name.size() || (option[0] != '/' && option[0] != '-')) return false;
  if (!equalsIgnoreCase(option.substr(1, name.size()), name)) return false;
  value = option.substr(1 + name.size());
  return true;
}

// A value in quotes of its own (/LOG="C:\a b.log") loses them.
std::string unquoted(std::string_view value) {
  // A lone quote is both front and back; without the size test, size() - 2 would wrap round.
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
  return std::string(value);
}

}  // namespace

std::string_view argumentsOf(std::string_view commandLine) {
  size_t at = 0;
  if (!commandLine.empty() && commandLine[0] == '"') {
    const size_t close = commandLine.find('"', 1);
    // With no closing quote the whole line counts as the name, leaving no arguments.
    at = close == std::string_view::npos ? commandLine.size() : close + 1;
  } else {
    while (at < commandLine.size() && !isBlank(commandLine[at])) ++at;
  }
  return trimmed(commandLine.substr(at));
}

bool isAbsoluteWindowsPath(std::string_view path) {
  const auto separator = [](char c) { return c == '\\' || c == '/'; };
  const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  // "C:\" passes; "C:apps" does not, as it depends on that drive's current folder.
  if (path.size() >= 3 && letter(path[0]) && path[1] == ':' && separator(path[2])) return true;
  return path.size() >= 3 && separator(path[0]) && separator(path[1]) && !separator(path[2]);
}

SetupOptions parseCommandLine(std::string_view arguments) {
  SetupOptions options;
  std::string_view rest = trimmed(arguments);
  while (!rest.empty() && options.error.empty()) {
    // One option: in quotes as a whole, or up to the next blank.
    std::string_view option;
    bool quoted = false;
    if (rest.front() == '"') {
      const size_t close = rest.find('"', 1);
      option = rest.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
      rest = close == std::string_view::npos ? std::string_view() : trimmed(rest.substr(close + 1));
      quoted = true;
    } else {
      // A quoted value (/LOG="C:\my logs\a.log") keeps its blanks.
      size_t end = 0;
      while (end < rest.size() && !isBlank(rest[end])) {
        const size_t close = rest[end] == '"' ? rest.find('"', end + 1) : end;
        end = close == std::string_view::npos ? rest.size() : close + 1;
      }
      option = rest.substr(0, end);
    }
    std::string_view value;
    if (named(option, "D=", value)) {
      // The folder takes the rest of the line, blanks and all.
      if (!quoted) {
        value = rest.substr(3);  // after "/D="
        rest = std::string_view();
      }
      options.folder = unquoted(trimmed(value));
      if (options.folder.empty()) {
        options.error = {&texts::kNoFolder, {}};
      } else if (!isAbsoluteWindowsPath(options.folder)) {
        options.error = {&texts::kRelativeFolder, {{"folder", options.folder}}};
      }
    } else if (named(option, "LOG=", value)) {
      options.logFile = unquoted(value);
      if (options.logFile.empty()) options.error = {&texts::kNoLog, {}};
    } else if (named(option, "PACKAGE=", value)) {
      options.packageFile = unquoted(value);
      if (options.packageFile.empty()) options.error = {&texts::kNoPackage, {}};
    } else if (named(option, "LANG=", value)) {
      options.language = unquoted(value);
      if (options.language.empty()) {
        options.error = {&texts::kNoLanguage, {}};
      } else if (const auto language = languageOfTag(options.language)) {
        options.language = languageTag(*language);
      } else {
        options.error = {&texts::kUnknownLanguage, {{"tag", options.language}, {"tags", languageTags()}}};
      }
    } else if (named(option, "S", value) && value.empty()) {
      options.silent = true;
    } else if (named(option, "?", value) && value.empty()) {
      options.help = true;
    } else {
      options.error = {&texts::kUnknownOption, {{"option", std::string(option)}}};
    }
    if (!quoted && !rest.empty()) rest = trimmed(rest.substr(option.size()));
  }
  return options;
}
