// The language a run speaks: /LANG= when it names one, else the first of
// the user's preferred UI languages that is one of ours, else English; its
// table of texts from the skin, and the UI font the system has for it.
#pragma once

#include <string>

#include "base/log_line.h"
#include "language/language_choice.h"
#include "language/text_table.h"

class SkinArchive;

// The table of `language` as the skin carries it (in "texts.xml"), its
// font resolved to a face the system has (installedFontFace). English, or a
// table the skin lacks or cannot read, is English: no texts, the skin's own
// font; `log` is told why.
TextTable languageTable(Language language, const SkinArchive& skin, const LogLine& log);

// /LANG='s tag (empty when not given, else one of ours) or the user's
// preferred; the log says which and why.
LanguageChoice runLanguage(const std::string& given, const LogLine& log);

// Windows only. Registers the program's skin, then makes the run's language
// (runLanguage) the one of the skin's windows and of the install job; its
// table, which the options box speaks too.
const TextTable& speakTheRunsLanguage(const std::string& given, const LogLine& log);
