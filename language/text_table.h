// One language's texts, as the skin carries them: a UTF-8 XML table of
// texts by name (a layout control's name, or the name a text of the code
// goes by), and the UI font the language is shown in. What a table does not
// name shows in English. A program carries every language's table under one
// Languages root. Portable.
//
//   <Languages>
//     <Texts language="de">
//       <Text name="configpage.btn_install">INSTALLIEREN</Text>
//       ...
//     </Texts>
//     <Texts language="ja" font="Yu Gothic UI;Meiryo UI">...</Texts>
//   </Languages>
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "language/texts.h"

struct TextTable {
  std::string language;  // its tag, as language_choice.h gives it
  std::string font;      // empty: the skin's own
  std::map<std::string, std::string, std::less<>> texts;

  // The text of `name`, or none (then English stands).
  std::optional<std::string_view> text(std::string_view name) const;
  // The code's text in this language: its translation, else its English.
  std::string_view text(const CodeText& code) const { return text(code.name).value_or(code.english); }
};

// Reads the table of `language` from `xml`: its root, or the Texts of that
// language under a Languages root. None, with why in `why`, for anything
// else: a document that does not parse, another root or another language,
// an element other than Text, a text without a name or with one named twice,
// a text that is empty, holds markup or is not UTF-8.
std::optional<TextTable> readTextTable(std::string_view xml, std::string_view language, std::string& why);
