#include "app/run_language.h"

#include "base/formatted.h"
#include "system/utilities.h"
#include "toolkit/resources/skin_archive.h"

namespace {

// A table is a few kilobytes; anything near this is no table.
constexpr size_t kMaxTableBytes = 256 * 1024;

}  // namespace

TextTable languageTable(Language language, const SkinArchive& skin, const LogLine& log) {
  const char* tag = languageTag(language);
  TextTable english{"en", {}, {}};
  if (language == Language::kEnglish) return english;
  const std::string file = formatted("texts-%s.xml", tag);
  std::string text;
  if (skin.read(file, kMaxTableBytes, text) != ReadStatus::kOk) {
    if (log) log(formatted("language %s: the skin has no %s; English stands", tag, file.c_str()));
    return english;
  }
  std::string why;
  std::optional<TextTable> table = readTextTable(text, tag, why);
  if (!table) {
    if (log) log(formatted("language %s: %s cannot be used (%s); English stands", tag, file.c_str(), why.c_str()));
    return english;
  }
  if (!table->font.empty()) {
    const std::string face = installedFontFace(table->font);
    if (log) log(formatted("font: %s (the table names %s)", face.c_str(), table->font.c_str()));
    table->font = face;
  }
  return std::move(*table);
}

LanguageChoice runLanguage(const std::string& given, const LogLine& log) {
  LanguageChoice choice;
  if (const auto named = languageOfTag(given); named && !given.empty()) {
    choice = {*named, "/LANG=" + given};
  } else {
    choice = chooseLanguage(preferredUiLanguages());
  }
  if (log) log(formatted("language %s (%s)", languageTag(choice.language), choice.why.c_str()));
  return choice;
}
