// One language's table of texts as the skin carries it.
#include "language/text_table.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TextTable, ReadsEachTextByNameAndTheFont) {
  std::string why;
  const std::optional<TextTable> table = readTextTable(
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<Texts language=\"zh-CN\" font=\"Microsoft YaHei\">\n"
      "  <!-- the first page -->\n"
      "  <Text name=\"btn_install\">\xE7\xAB\x8B\xE5\x8D\xB3\xE5\xAE\x89\xE8\xA3\x85</Text>\n"
      "  <Text name=\"agree\">I &amp; you</Text>\n"
      "</Texts>\n",
      "zh-CN", why);
  ASSERT_TRUE(table) << why;
  EXPECT_EQ(table->language, "zh-CN");
  EXPECT_EQ(table->font, "Microsoft YaHei");
  EXPECT_EQ(table->text("btn_install"), "\xE7\xAB\x8B\xE5\x8D\xB3\xE5\xAE\x89\xE8\xA3\x85");
  EXPECT_EQ(table->text("agree"), "I & you");
  EXPECT_EQ(table->text("btn_finish"), std::nullopt) << "English stands";
}

TEST(TextTable, FindsItsLanguageAmongEveryLanguages) {
  const std::string xml =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Languages>\n"
      "<Texts language=\"de\"><Text name=\"msgBox.btn_ok\">ja</Text></Texts>\n"
      "<Texts language=\"ja\" font=\"Yu Gothic UI;Meiryo UI\"><Text name=\"msgBox.btn_ok\">\xE3\x81\xAF\xE3\x81\x84</Text></Texts>\n"
      "</Languages>\n";
  std::string why;
  const std::optional<TextTable> japanese = readTextTable(xml, "ja", why);
  ASSERT_TRUE(japanese) << why;
  EXPECT_EQ(japanese->font, "Yu Gothic UI;Meiryo UI");
  EXPECT_EQ(japanese->text("msgBox.btn_ok"), "\xE3\x81\xAF\xE3\x81\x84");
  const std::optional<TextTable> german = readTextTable(xml, "de", why);
  ASSERT_TRUE(german) << why;
  EXPECT_EQ(german->text("msgBox.btn_ok"), "ja");
}

TEST(TextTable, RefusesWhatIsNotOneLanguagesTable) {
  const struct {
    const char* xml;
    const char* why;
  } cases[] = {
      {"<Texts language=\"de\"><Text name=\"a\">A</Text>", "it does not parse: "},
      {"<Strings language=\"de\"/>", "its root is not Texts"},
      {"<Texts language=\"fr\"><Text name=\"a\">A</Text></Texts>", "it is the table of \"fr\""},
      {"<Texts><Text name=\"a\">A</Text></Texts>", "it is the table of \"\""},
      {"<Texts language=\"de\"><Txt name=\"a\">A</Txt></Texts>", "an element Txt"},
      {"<Texts language=\"de\"><Text>A</Text></Texts>", "a text without a name"},
      {"<Texts language=\"de\"><Text name=\"a\"></Text></Texts>", "the text a is empty"},
      {"<Texts language=\"de\"><Text name=\"a\">A <b>B</b></Text></Texts>", "the text a holds markup"},
      {"<Texts language=\"de\"><Text name=\"a\">A</Text><Text name=\"a\">B</Text></Texts>",
       "the text a is named twice"},
      {"<Texts language=\"de\"><Text name=\"a\">\xC3</Text></Texts>", "not UTF-8"},
      {"<Languages><Texts language=\"fr\"><Text name=\"a\">A</Text></Texts></Languages>", "it has no table of \"de\""},
      {"<Languages><Texts language=\"de\"><Txt name=\"a\">A</Txt></Texts></Languages>", "an element Txt"},
  };
  for (const auto& c : cases) {
    std::string why;
    EXPECT_FALSE(readTextTable(c.xml, "de", why)) << c.xml;
    EXPECT_EQ(why.rfind(c.why, 0), 0u) << c.xml << ": " << why;
  }
}

}  // namespace
