// The texts of the code and the layouts, and every language's table of
// them as the skin's sources hold it (skin/languages/<tag>.xml).
#include "language/texts.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "language/language_choice.h"
#include "language/text_table.h"

namespace {

// Checks how placeholders in a text are filled and listed, how a layout's control gets its text
// name, and that each language's table matches the English. The English side is put together in
// two steps: layoutTexts walks the layout files under KORVANE_SKIN_SOURCES, and englishTexts adds
// the code's own texts to that map. The last test then compares every table but the English with
// the map in both directions, so a missing name and a stale one both fail. The skin's sources are
// read when the tests run, so that folder has to be there.
TEST(Texts, FillsTheirPlaceholders) {
  const struct {
    const char* text;
    const char* filled;
  } cases[] = {
      {"Left in {folder}:", "Left in C:\\Apps\\Korvane:"},
      {"{count} of {count}", "3 of 3"},
      {"{percent} %", "42 %"},
      {"no {such} value", "no {such} value"},
      {"an open { brace", "an open { brace"},
      {"{folder}", "C:\\Apps\\Korvane"},
      {"", ""},
  };
  // One value serves each place that names it, so "{count} of {count}" becomes "3 of 3". No value
  // is called "such", which is why "{such}" must come out with its braces.
  const TextValues values{{"folder", "C:\\Apps\\Korvane"}, {"count", "3"}, {"percent", "42"}};
  for (const auto& c : cases) EXPECT_EQ(fillText(c.text, values), c.filled) << c.text;
  // A value is put in as it stands, never read for placeholders again.
  EXPECT_EQ(fillText("{a}{b}", {{"a", "{b}"}, {"b", "x"}}), "{b}x");
  // The list is sorted, not in the order of the text: {why} stands first here but comes back
  // second. That lets a translation change its word order and still compare equal.
  EXPECT_EQ(placeholdersOf("{why}: /LOG={file}"), (std::vector<std::string>{"{file}", "{why}"}));
}

TEST(Texts, ALayoutsTextGoesByItsLayoutAndControl) {
  EXPECT_EQ(layoutTextName("configpage.xml", "btn_install"), "configpage.btn_install");
  EXPECT_EQ(layoutTextName("msgBox.xml", "btn_ok"), "msgBox.btn_ok");
  EXPECT_EQ(layoutTextName("docs/eula-zh-CN.xml", "lblTitle"), "eula-zh-CN.lblTitle");
}

// A file that cannot be opened gives an empty string, so a missing table only shows once
// readTextTable is handed the empty text.
std::string fileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Every text the layouts show, by name, in English: each named control's
// own text.
std::map<std::string, std::string> layoutTexts() {
  std::map<std::string, std::string> found;
  for (const char* layout : {"install.xml", "configpage.xml", "installingpage.xml", "finishpage.xml", "msgBox.xml",
                             "pathmsgbox.xml"}) {
    pugi::xml_document document;
    EXPECT_TRUE(document.load_file((std::string(KORVANE_SKIN_SOURCES) + "/" + layout).c_str())) << layout;
    // The walk keeps its own stack instead of recursing. After a failed load the root is a null
    // node without attributes or children, so the loop ends after one turn.
    std::vector<pugi::xml_node> elements{document.document_element()};
    while (!elements.empty()) {
      const pugi::xml_node element = elements.back();
      elements.pop_back();
      const std::string name = element.attribute("name").value();
      const std::string text = element.attribute("text").value();
      // A control without a name cannot be addressed, so its text is passed over. Two controls of
      // one name in a layout share an entry, and the one visited later wins.
      if (!name.empty() && !text.empty()) found[layoutTextName(layout, name)] = text;
      for (const pugi::xml_node child : element.children()) {
        if (child.type() == pugi::node_element) elements.push_back(child);
      }
    }
  }
  return found;
}

// What each table must hold: the layouts' texts and the code's.
std::map<std::string, std::string> englishTexts() {
  std::map<std::string, std::string> english = layoutTexts();
  for (const CodeText* text : texts::kAll) {
    // emplace refuses a name already in the map, so this catches a text listed twice in kAll as
    // well as one that takes a layout control's name.
    EXPECT_TRUE(english.emplace(text->name, text->english).second) << text->name << " is named twice";
  }
  return english;
}

TEST(Texts, EveryLanguageHasEveryTextAndNoOther) {
  const std::map<std::string, std::string> english = englishTexts();
  EXPECT_EQ(english.count("configpage.btn_install"), 1u) << "the layouts were read";
  for (const Language language : kLanguages) {
    if (language == Language::kEnglish) continue;
    const std::string tag = languageTag(language);
    SCOPED_TRACE(tag);
    std::string why;
    const std::optional<TextTable> table =
        readTextTable(fileText(std::string(KORVANE_SKIN_SOURCES) + "/languages/" + tag + ".xml"), tag, why);
    // Ends the whole test, so the languages after an unreadable table are not checked in that run.
    ASSERT_TRUE(table) << why;
    for (const auto& [name, text] : english) {
      const auto translated = table->text(name);
      if (!translated) {
        ADD_FAILURE() << name << " is missing: it would show in English";
        continue;
      }
      EXPECT_EQ(placeholdersOf(*translated), placeholdersOf(text)) << name << ": " << *translated;
    }
    for (const auto& [name, text] : table->texts) {
      EXPECT_EQ(english.count(name), 1u) << name << " is no text of the English";
    }
    const bool ownScript = language == Language::kChineseSimplified || language == Language::kChineseTraditional ||
                           language == Language::kJapanese || language == Language::kKorean;
    EXPECT_EQ(!table->font.empty(), ownScript) << "the CJK languages name their UI fonts, the others the skin's";
  }
}

}  // namespace
