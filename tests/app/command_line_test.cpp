// The installer's command line, as administrators and deployment tools
// write it.
#include "app/command_line.h"
#include "language/text_table.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CommandLine, ReadsEveryFormOfTheOptions) {
  const struct {
    const char* arguments;
    bool silent;
    std::string folder;
    std::string logFile;
    bool help;
  } cases[] = {
      {"", false, "", "", false},
      {"   ", false, "", "", false},
      {"/S", true, "", "", false},
      {"-s", true, "", "", false},
      {"/S /D=C:\\Apps", true, "C:\\Apps", "", false},
      // The last option: the rest of the line, blanks included, no quotes.
      {"/S /D=C:\\Program Files\\My Apps", true, "C:\\Program Files\\My Apps", "", false},
      {"/d=C:\\Program Files\\x /S", false, "C:\\Program Files\\x /S", "", false},
      {"/S /D=C:\\Apps   ", true, "C:\\Apps", "", false},
      // As an argument list writes an argument with blanks.
      {"/S \"/D=C:\\Program Files\\My Apps\"", true, "C:\\Program Files\\My Apps", "", false},
      {"\"/D=C:\\a b\" /S", true, "C:\\a b", "", false},
      {"/S /D=\"C:\\a b\"", true, "C:\\a b", "", false},
      {"/LOG=C:\\logs\\setup.log /S", true, "", "C:\\logs\\setup.log", false},
      {"/log=\"C:\\my logs\\setup.log\" /S", true, "", "C:\\my logs\\setup.log", false},
      {"\"/LOG=C:\\my logs\\setup.log\"", false, "", "C:\\my logs\\setup.log", false},
      {"/S -LOG=x.log /D=\\\\server\\share\\apps", true, "\\\\server\\share\\apps", "x.log", false},
      {"/?", false, "", "", true},
      {"-?", false, "", "", true},
      {"\"/S", true, "", "", false},  // a quote never closed ends with the line
      // UTF-8 passes through untouched.
      {"/S /D=C:\\\xE6\x97\xA5\xE6\x9C\xAC\\\xC3\xA9t\xC3\xA9", true, "C:\\\xE6\x97\xA5\xE6\x9C\xAC\\\xC3\xA9t\xC3\xA9", "",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const SetupOptions options = parseCommandLine(c.arguments);
    EXPECT_EQ(options.error.english(), "");
    EXPECT_EQ(options.silent, c.silent);
    EXPECT_EQ(options.folder, c.folder);
    EXPECT_EQ(options.logFile, c.logFile);
    EXPECT_EQ(options.help, c.help);
  }
}

TEST(CommandLine, ReadsThePackageGiven) {
  const struct {
    const char* arguments;
    const char* packageFile;
    const char* folder;
  } cases[] = {
      {"/S /PACKAGE=E:\\korvane-9.3.0.zip", "E:\\korvane-9.3.0.zip", ""},
      {"/package=\"E:\\offline files\\k.zip\" /D=C:\\Apps", "E:\\offline files\\k.zip", "C:\\Apps"},
      {"\"/PACKAGE=k 1.zip\" /S", "k 1.zip", ""},
      {"/PACKAGE=k.zip /D=C:\\a b", "k.zip", "C:\\a b"},
  };
  for (const auto& c : cases) {
    const SetupOptions options = parseCommandLine(c.arguments);
    EXPECT_EQ(options.error.english(), "") << c.arguments;
    EXPECT_EQ(options.packageFile, c.packageFile) << c.arguments;
    EXPECT_EQ(options.folder, c.folder) << c.arguments;
  }
  EXPECT_EQ(parseCommandLine("/S /PACKAGE=").error.english(), "/PACKAGE= names no file");
}

TEST(CommandLine, RefusesWhatItCannotUse) {
  const struct {
    const char* arguments;
    const char* error;
  } cases[] = {
      {"/X", "unknown option /X"},
      {"/S /Silent", "unknown option /Silent"},
      {"S", "unknown option S"},
      {"/S /D=", "/D= names no folder"},
      {"/S /D=   ", "/D= names no folder"},
      {"/S /D=Apps", "/D= needs an absolute folder, not Apps"},
      {"/S /D=C:Apps", "/D= needs an absolute folder, not C:Apps"},
      {"/S /D=\\Apps", "/D= needs an absolute folder, not \\Apps"},
      {"/S /D=..\\..\\Windows", "/D= needs an absolute folder, not ..\\..\\Windows"},
      {"/LOG= /S", "/LOG= names no file"},
      {"/S?", "unknown option /S?"},
      {"/LANG= /S", "/LANG= names no language"},
      {"/S /LANG=xx", "/LANG=xx is not one of this installer's languages: en, zh-CN, zh-TW, ja, ko, de, fr, es, pt-BR, ru"},
      {"/LANG=zh", "/LANG=zh is not one of this installer's languages: en, zh-CN, zh-TW, ja, ko, de, fr, es, pt-BR, ru"},
  };
  for (const auto& c : cases) {
    const SetupOptions options = parseCommandLine(c.arguments);
    EXPECT_EQ(options.error.english(), c.error) << c.arguments;
  }
  // What came before the fault is still known: /S decides how it is told.
  EXPECT_TRUE(parseCommandLine("/S /X").silent);
}

TEST(CommandLine, ReadsTheLanguageByItsTag) {
  const struct {
    const char* arguments;
    const char* language;
  } cases[] = {
      {"/LANG=de", "de"},
      {"/S -lang=zh-cn", "zh-CN"},
      {"\"/LANG=pt-BR\" /D=C:\\Apps", "pt-BR"},
      {"/S", ""},
  };
  for (const auto& c : cases) {
    const SetupOptions options = parseCommandLine(c.arguments);
    EXPECT_EQ(options.error.english(), "") << c.arguments;
    EXPECT_EQ(options.language, c.language) << c.arguments;
  }
}

TEST(CommandLine, TellsTheOptionsInTheUsersLanguage) {
  TextTable german{"de", {}, {{"options.help", "/LANG=Sprache    {tags}"}, {"options.unknown", "Unbekannt: {option}"}}};
  EXPECT_EQ(optionsHelp(german), "/LANG=Sprache    en, zh-CN, zh-TW, ja, ko, de, fr, es, pt-BR, ru");
  const SetupOptions options = parseCommandLine("/X");
  EXPECT_EQ(options.error.in(german), "Unbekannt: /X");
  EXPECT_EQ(options.error.english(), "unknown option /X") << "the log's";
  const TextTable english{"en", {}, {}};
  EXPECT_NE(optionsHelp(english).find("/LANG=tag    Speak this language: en, zh-CN,"), std::string::npos);
}

// A quoted name ends at its closing quote even when no blank follows, so /S right behind the quote
// is kept. An unquoted name ends at the first blank or tab, and the blanks before the first
// argument go too. A quote never closed takes the whole line.
TEST(CommandLine, TakesTheProgramsNameOff) {
  const struct {
    const char* commandLine;
    const char* arguments;
  } cases[] = {
      {"KorvaneSetup.exe", ""},
      {"KorvaneSetup.exe /S", "/S"},
      {"\"C:\\Users\\Alice Smith\\Downloads\\KorvaneSetup.exe\" /S /D=C:\\a b",
       "/S /D=C:\\a b"},
      {"\"C:\\x\\KorvaneSetup.exe\"/S", "/S"},
      {"C:\\x\\KorvaneSetup.exe\t /?", "/?"},
      {"\"C:\\never closed", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(argumentsOf(c.commandLine), c.arguments) << c.commandLine;
}

}  // namespace
