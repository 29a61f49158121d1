// The languages the installer speaks, and which one a user gets: the first
// of the user's preferred UI languages, in the system's order, that stands
// for one of ours; English when none does. Portable.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class Language : uint8_t {
  kEnglish,
  kChineseSimplified,
  kChineseTraditional,
  kJapanese,
  kKorean,
  kGerman,
  kFrench,
  kSpanish,
  kPortugueseBrazil,
  kRussian,
};

inline constexpr Language kLanguages[] = {
    Language::kEnglish, Language::kChineseSimplified, Language::kChineseTraditional, Language::kJapanese,
    Language::kKorean,  Language::kGerman,            Language::kFrench,             Language::kSpanish,
    Language::kPortugueseBrazil, Language::kRussian,
};

// The tag the installer names it by, to the release service and in its
// options: "en", "zh-CN", "zh-TW", "ja", "ko", "de", "fr", "es", "pt-BR",
// "ru".
const char* languageTag(Language language);

// Every tag, in kLanguages' order, with ", " between: for a message that
// lists them.
std::string languageTags();

// The language a tag names exactly as languageTag gives it, ASCII case
// aside ("zh-cn" too); none for any other.
std::optional<Language> languageOfTag(std::string_view tag);

// The language a preferred UI language (a BCP 47 tag as the system gives
// it: "de-AT", "zh-Hant-HK", "pt-PT") stands for, if it is one of ours:
// a language by itself, whatever its region; Chinese by its script, else by
// its region (Hant, TW, HK and MO are Traditional; Hans, CN, SG and none
// Simplified); Portuguese of any region is Brazil's. None otherwise.
std::optional<Language> languageFor(std::string_view preferred);

struct LanguageChoice {
  Language language = Language::kEnglish;
  std::string why;  // for the log, e.g. "the user's preferred zh-HK"
};

// The first of `preferred` (the user's preferred UI languages, in order)
// that stands for one of ours; English when none does.
LanguageChoice chooseLanguage(const std::vector<std::string>& preferred);
