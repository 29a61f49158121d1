#include "app/run_language.h"

#include "app/main_frame.h"
#include "base/formatted.h"
#include "install/install.h"
#include "system/utilities.h"
#include "toolkit/resources/skin.h"
#include "toolkit/win32/window_impl_base.h"

namespace {

// Every language's table; a few kilobytes each, anything near this is none.
constexpr char kTextsFile[] = "texts.xml";
constexpr size_t kMaxTextsBytes = 1024 * 1024;

}  // namespace

TextTable languageTable(Language language, const SkinArchive& skin, const LogLine& log) {
  const char* tag = languageTag(language);
  TextTable english{"en", {}, {}};
  if (language == Language::kEnglish) return english;
  std::string text;
  if (skin.read(kTextsFile, kMaxTextsBytes, text) != ReadStatus::kOk) {
    if (log) log(formatted("language %s: the skin has no %s; English stands", tag, kTextsFile));
    return english;
  }
  std::string why;
  std::optional<TextTable> table = readTextTable(text, tag, why);
  if (!table) {
    if (log) log(formatted("language %s: %s cannot be used (%s); English stands", tag, kTextsFile, why.c_str()));
    return english;
  }
  if (!table->font.empty()) {
    const std::string face = installedFontFace(table->font);
    if (log) log(formatted("font: %s (the table names %s)", face.c_str(), table->font.c_str()));
    table->font = face;
  }
  return std::move(*table);
}

const TextTable& speakTheRunsLanguage(const std::string& given, const LogLine& log) {
  registerModuleSkin(kSkinResource);
  Skin& skin = Skin::process();
  skin.setLanguage(languageTable(runLanguage(given, log).language, skin.archive(), log));
  Install::instance().speak(skin.language());
  return skin.language();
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
