// Which of our languages a user gets, from the preferred UI languages the
// system gives in order.
#include "language/language_choice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(LanguageChoice, EachPreferredLanguageStandsForOursOrNone) {
  const struct {
    const char* preferred;
    std::optional<Language> language;
  } cases[] = {
      {"en-US", Language::kEnglish},
      {"en-GB", Language::kEnglish},
      {"zh-CN", Language::kChineseSimplified},
      {"zh-SG", Language::kChineseSimplified},
      {"zh-Hans", Language::kChineseSimplified},
      {"zh-Hans-HK", Language::kChineseSimplified},  // the script before the region
      {"zh", Language::kChineseSimplified},
      {"zh-TW", Language::kChineseTraditional},
      {"zh-HK", Language::kChineseTraditional},
      {"zh-MO", Language::kChineseTraditional},
      {"zh-Hant", Language::kChineseTraditional},
      {"zh-Hant-CN", Language::kChineseTraditional},
      {"zh_tw", Language::kChineseTraditional},  // as a locale name spells it
      {"ja-JP", Language::kJapanese},
      {"ko-KR", Language::kKorean},
      {"de-DE", Language::kGerman},
      {"de-AT", Language::kGerman},
      {"DE-ch", Language::kGerman},
      {"fr-FR", Language::kFrench},
      {"fr-CA", Language::kFrench},
      {"es-ES", Language::kSpanish},
      {"es-MX", Language::kSpanish},
      {"pt-BR", Language::kPortugueseBrazil},
      {"pt-PT", Language::kPortugueseBrazil},
      {"pt", Language::kPortugueseBrazil},
      {"ru-RU", Language::kRussian},
      {"sv-SE", std::nullopt},
      {"nb-NO", std::nullopt},
      {"en0", std::nullopt},  // not the language en
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(languageFor(c.preferred), c.language) << c.preferred;
}

TEST(LanguageChoice, TheFirstPreferredThatIsOursElseEnglish) {
  const struct {
    std::vector<std::string> preferred;
    Language language;
    const char* why;
  } cases[] = {
      {{"zh-HK", "en-US"}, Language::kChineseTraditional, "the user's preferred zh-HK"},
      {{"sv-SE", "de-DE", "en-US"}, Language::kGerman, "the user's preferred de-DE"},
      {{"sv-SE", "nb-NO"}, Language::kEnglish, "none of the user's preferred (sv-SE, nb-NO) is ours"},
      {{}, Language::kEnglish, "the user prefers no language"},
  };
  for (const auto& c : cases) {
    const LanguageChoice choice = chooseLanguage(c.preferred);
    EXPECT_EQ(choice.language, c.language) << c.why;
    EXPECT_EQ(choice.why, c.why);
  }
}

TEST(LanguageChoice, AnOptionNamesALanguageByItsTagOnly) {
  EXPECT_EQ(languageTags(), "en, zh-CN, zh-TW, ja, ko, de, fr, es, pt-BR, ru");
  for (const Language language : kLanguages) {
    EXPECT_EQ(languageOfTag(languageTag(language)), language) << languageTag(language);
  }
  EXPECT_EQ(languageOfTag("ZH-tw"), Language::kChineseTraditional);
  for (const char* unknown : {"", "zh", "zh-HK", "pt", "de-DE", "english", "en "}) {
    EXPECT_EQ(languageOfTag(unknown), std::nullopt) << unknown;
  }
}

}  // namespace
