/*
 * Settles which language the installer speaks and converts between languages and their tags.
 * chooseLanguage puts each preferred tag to languageFor and stops at the first that gives a
 * language, so the order of the list decides. languageFor matches loosely on the parts that
 * subtags cuts, while languageOfTag takes only the exact tags of languageTag. Nothing is kept
 * between calls.
 */
#include "language/language_choice.h"

#include "base/ascii.h"

namespace {

// The subtags of a tag, lower-cased: "zh-Hant-HK" gives zh, hant, hk.
std::vector<std::string> subtags(std::string_view tag) {
  std::vector<std::string> parts;
  size_t start = 0;
  // With <= an empty tag still gives one empty part, which languageFor's parts.front() needs.
  // After the last part, start is size() + 1 and the loop ends.
  while (start <= tag.size()) {
    size_t end = tag.find_first_of("-_", start);
    if (end == std::string_view::npos) end = tag.size();
    parts.push_back(toLowerAscii(tag.substr(start, end - start)));
    start = end + 1;
  }
  return parts;
}

}  // namespace

const char* languageTag(Language language) {
  switch (language) {
    case Language::kEnglish: return "en";
    case Language::kChineseSimplified: return "zh-CN";
    case Language::kChineseTraditional: return "zh-TW";
    case Language::kJapanese: return "ja";
    case Language::kKorean: return "ko";
    case Language::kGerman: return "de";
    case Language::kFrench: return "fr";
    case Language::kSpanish: return "es";
    case Language::kPortugueseBrazil: return "pt-BR";
    case Language::kRussian: return "ru";
  }
  return "en";
}

std::string languageTags() {
  std::string tags;
  for (const Language language : kLanguages) {
    if (!tags.empty()) tags += ", ";
    tags += languageTag(language);
  }
  return tags;
}

std::optional<Language> languageOfTag(std::string_view tag) {
  for (const Language language : kLanguages) {
    if (equalsIgnoreCase(tag, languageTag(language))) return language;
  }
  return std::nullopt;
}

std::optional<Language> languageFor(std::string_view preferred) {
  const std::vector<std::string> parts = subtags(preferred);
  const std::string& primary = parts.front();
  if (primary == "zh") {
    // A script says it all; without one, the region does.
    for (size_t i = 1; i < parts.size(); ++i) {
      if (parts[i] == "hant") return Language::kChineseTraditional;
      if (parts[i] == "hans") return Language::kChineseSimplified;
    }
    // Reached only when no part is a script: zh-Hans-HK has already returned Simplified, so its HK
    // never counts.
    for (size_t i = 1; i < parts.size(); ++i) {
      if (parts[i] == "tw" || parts[i] == "hk" || parts[i] == "mo") return Language::kChineseTraditional;
    }
    return Language::kChineseSimplified;
  }
  if (primary == "pt") return Language::kPortugueseBrazil;
  for (const Language language : kLanguages) {
    const std::string_view tag = languageTag(language);
    // primary is already lower-case, as are our tags without a hyphen, so a plain comparison does:
    // "DE_at" is cut to de and at, and de matches German.
    if (tag.find('-') == std::string_view::npos && primary == tag) return language;
  }
  return std::nullopt;
}

LanguageChoice chooseLanguage(const std::vector<std::string>& preferred) {
  for (const std::string& tag : preferred) {
    if (const std::optional<Language> language = languageFor(tag)) return {*language, "the user's preferred " + tag};
  }
  std::string listed;
  // listed is still empty only before the first tag, which therefore gets no comma in front.
  for (const std::string& tag : preferred) listed += (listed.empty() ? "" : ", ") + tag;
  return {Language::kEnglish,
          preferred.empty() ? "the user prefers no language" : "none of the user's preferred (" + listed + ") is ours"};
}
