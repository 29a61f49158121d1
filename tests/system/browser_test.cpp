// The default-browser launch against browser registrations made in the
// prefix's registry: copies of the child program stand in for browsers and
// record how they were started. Every key a case changes is put back.
#include "system/browser_internal.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/scratch.h"
#include "tests/system/helpers.h"

namespace {

using systest::SavedKey;
using systest::storedText;

constexpr char kUserChoice[] =
    "Software\\Microsoft\\Windows\\Shell\\Associations\\UrlAssociations\\http\\UserChoice";
constexpr char kAddress[] = "https://localhost:1/korvane-download-guide-en-win.html";
constexpr char kClassId[] = "{864B6E2A-3F0D-4E55-9B1C-2E7A5D1C0F47}";

using Values = std::vector<std::pair<std::string, std::string>>;

// Gives each case its own three browsers. A and B are reached through ProgIds or commands the case
// writes itself, C through the htmlfile command set in the constructor. A log lies beside its
// program under the same stem, so the differing names keep the starts apart.
class DefaultBrowser : public ::testing::Test {
 protected:
  DefaultBrowser() {
    for (const char* name : {"A", "B", "C"}) systest::copyChild(program(name));
    // "htmlfile", the last resort, starts C.
    setCommand("htmlfile", {{"", quoted("C") + " --single-argument %1"}});
  }
  // These two keys belong to the tests alone, so they are deleted outright instead of being saved
  // and restored.
  ~DefaultBrowser() override {
    for (const char* progId : {"KorvaneTest.A", "KorvaneTest.B"}) {
      systest::deleteKey(HKEY_CLASSES_ROOT, progId);
    }
  }

  std::string program(const std::string& name) const {
    return scratch_.file("browser" + name + ".exe");
  }
  std::string quoted(const std::string& name) const { return "\"" + program(name) + "\""; }
  // Browser A's program, its extension in capitals.
  std::string quotedInCapitals() const { return "\"" + scratch_.file("browserA.EXE") + "\""; }

  // <progId>\shell\open\command holding exactly `values`, made in this order.
  static void setCommand(const std::string& progId, const Values& values) {
    const std::string path = progId + "\\shell\\open\\command";
    // Deleting first removes what the previous case left and lets the order of `values` decide the
    // order of creation. The key is then made even for an empty list, so the code under test meets
    // a key without values, not a missing key.
    systest::deleteKey(HKEY_CLASSES_ROOT, path);
    systest::makeKey(HKEY_CLASSES_ROOT, path);
    for (const auto& [name, text] : values) {
      // An empty name addresses the key's default value, as null does.
      systest::writeValue(HKEY_CLASSES_ROOT, path, name.c_str(), storedText(text));
    }
  }

  // Null: no UserChoice key at all; "": the key without a "Progid".
  static void chooseProgId(const char* progId) {
    systest::deleteKey(HKEY_CURRENT_USER, kUserChoice);
    if (progId == nullptr) return;
    // Writing this value creates the key, which is how "" yields a UserChoice key that exists but
    // holds no "Progid".
    systest::writeValue(HKEY_CURRENT_USER, kUserChoice, "Hash", storedText("unused"));
    if (*progId != '\0')
      systest::writeValue(HKEY_CURRENT_USER, kUserChoice, "Progid", storedText(progId));
  }

  // Null: .html without a default value.
  static void setHtmlProgId(const char* progId) {
    if (progId == nullptr) {
      systest::deleteValue(HKEY_CLASSES_ROOT, ".html", nullptr);
    } else {
      systest::writeValue(HKEY_CLASSES_ROOT, ".html", nullptr, storedText(progId));
    }
  }

  // The command lines browser `name` was started with since the last
  // forgetStarts(), once no copy of it runs any more: the launch has created the
  // process by the time the call under test returns.
  std::vector<std::string> startsOf(const std::string& name) const {
    // Without the wait the log could be read before the new process has written to it. The match
    // is by file name alone, and a wait that runs out fails the test but still reads the log.
    EXPECT_TRUE(systest::waitFor([&] { return !systest::isRunning("browser" + name + ".exe"); }));
    std::vector<std::string> lines;
    for (const auto& run : systest::runsOf(program(name))) lines.push_back(run.commandLine);
    return lines;
  }
  // Which browsers were started, as "A", "B", "C", "" or so.
  std::string started() const {
    std::string names;
    // Adds one letter for each start, grouped by browser and not by time: two starts of A and one
    // of C give "AAC".
    for (const char* name : {"A", "B", "C"}) names += std::string(startsOf(name).size(), *name);
    return names;
  }
  void forgetStarts() const {
    for (const char* name : {"A", "B", "C"}) {
      // Called for its wait: a copy still running could write its record after the log is deleted
      // and be counted in the next case.
      startsOf(name);
      DeleteFileA(scratch_.file(std::string("browser") + name + ".log").c_str());
    }
  }

 private:
  // The members are built before the constructor's body runs, so htmlfile is saved before it is
  // changed. They go in reverse order after the destructor's body: the keys are restored first,
  // and the folder holding the programs goes last.
  ScratchFolder scratch_;
  SavedKey userChoice_{HKEY_CURRENT_USER, kUserChoice};
  SavedKey html_{HKEY_CLASSES_ROOT, ".html"};
  SavedKey htmlfile_{HKEY_CLASSES_ROOT, "htmlfile\\shell\\open\\command"};
  SavedKey http_{HKEY_CLASSES_ROOT, "http\\shell\\open\\command"};
};

// The second case has a bare and a quoted placeholder, and both must end up as the address in a
// single pair of quotes. The last two cases have no placeholder, so a space and the quoted address
// follow the command.
TEST_F(DefaultBrowser, PutsTheQuotedAddressInPlaceOfEveryPlaceholderOrAfterTheCommand) {
  const std::string address = std::string("\"") + kAddress + "\"";
  const struct {
    const char* arguments;
    std::string expected;
  } cases[] = {
      {" --single-argument %1", " --single-argument " + address},
      {" %1 --again \"%1\"", " " + address + " --again " + address},
      {"", " " + address},
      {" --new-window", " --new-window " + address},
  };
  chooseProgId("KorvaneTest.A");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    forgetStarts();
    setCommand("KorvaneTest.A", {{"", quoted("A") + c.arguments}});
    openUrlInDefaultBrowser(kAddress);
    // Compares the whole command line as the child received it, the program's quotes included; a
    // vector of one also demands exactly one start.
    EXPECT_EQ(startsOf("A"), std::vector<std::string>{quoted("A") + c.expected});
  }
}

// The letter tells which source supplied the ProgId: in these cases A can come only from the
// user's choice, B only from .html, and C only from the htmlfile command of the fixture.
TEST_F(DefaultBrowser, TakesTheProgIdFromTheUserChoiceThenHtmlThenHtmlfile) {
  setCommand("KorvaneTest.A", {{"", quoted("A") + " %1"}});
  setCommand("KorvaneTest.B", {{"", quoted("B") + " %1"}});
  const struct {
    const char* userChoice;
    const char* html;
    const char* started;
  } cases[] = {
      {"KorvaneTest.A", "KorvaneTest.B", "A"},
      {nullptr, "KorvaneTest.B", "B"},
      {nullptr, nullptr, "C"},
      // The user's choice without a ProgId still rules .html out.
      {"", "KorvaneTest.B", "C"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.userChoice ? c.userChoice : "no UserChoice") << ", "
                                    << (c.html ? c.html : "no .html"));
    forgetStarts();
    chooseProgId(c.userChoice);
    setHtmlProgId(c.html);
    openUrlInDefaultBrowser(kAddress);
    EXPECT_EQ(started(), c.started);
  }
}

// The default value is written first and its empty name also sorts before "command", so the order
// is the same whether values are listed as created or by name. The two cases with capitals belong
// together: "browserA.EXE" is passed over while a later value names an ".exe", but as the last
// value it is run for want of a match.
TEST_F(DefaultBrowser, ChoosesTheFirstCommandNamingAnExeElseTheLast) {
  const struct {
    const char* what;
    Values values;
    const char* started;
  } cases[] = {
      {"class id first", {{"", kClassId}, {"command", quoted("B") + " %1"}}, "B"},
      {"class id last", {{"", quoted("B") + " %1"}, {"command", kClassId}}, "B"},
      {"two programs", {{"", quoted("B") + " %1"}, {"command", quoted("A") + " %1"}}, "B"},
      // ".EXE" does not count.
      {"capitals first", {{"", quotedInCapitals() + " %1"}, {"command", quoted("B") + " %1"}}, "B"},
      {"capitals last", {{"", kClassId}, {"command", quotedInCapitals() + " %1"}}, "A"},
      // Nothing to run: no values at all.
      {"empty key", {}, ""},
  };
  chooseProgId("KorvaneTest.A");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    forgetStarts();
    setCommand("KorvaneTest.A", c.values);
    openUrlInDefaultBrowser(kAddress);
    EXPECT_EQ(started(), c.started);
  }
}

TEST_F(DefaultBrowser, FallsBackToTheFirstValueOfTheHttpCommand) {
  // No command key exists for this ProgId, so the lookup through it fails and the http command is
  // consulted.
  chooseProgId("KorvaneTest.Missing");
  const struct {
    const char* what;
    Values values;
    std::vector<std::string> starts;
  } cases[] = {
      {"readable",
       {{"", quoted("A") + " --fallback %1"}},
       {quoted("A") + " --fallback \"" + kAddress + "\""}},
      // Longer than the 255 characters the fallback reads.
      {"too long", {{"", quoted("A") + " %1 " + std::string(300, 'x')}}, {}},
      {"no values", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    forgetStarts();
    setCommand("http", c.values);
    openUrlInDefaultBrowser(kAddress);
    EXPECT_EQ(startsOf("A"), c.starts);
    // Builds "A" for the one expected start and "" for none, which also shows that neither B nor C
    // was started.
    EXPECT_EQ(started(), std::string(c.starts.size(), 'A'));
  }
}

TEST_F(DefaultBrowser, StartsNothingWhenNoCommandKeyOpens) {
  chooseProgId("KorvaneTest.Missing");
  // http_ saved this key's values when the fixture was built and writes them back when the case
  // ends.
  systest::deleteKey(HKEY_CLASSES_ROOT, "http\\shell\\open\\command");
  // deleteKey reports no failure. If the key were still there, the launch below could run whatever
  // browser is registered in it, so the case stops here instead.
  ASSERT_FALSE(systest::keyExists(HKEY_CLASSES_ROOT, "http\\shell\\open\\command"));
  openUrlInDefaultBrowser(kAddress);
  EXPECT_EQ(started(), "");
}

TEST_F(DefaultBrowser, StartsNothingForACommandLineOverTheLimit) {
  chooseProgId("KorvaneTest.A");
  setCommand("KorvaneTest.A", {{"", quoted("A") + " %1"}});
  // The address alone has 1,079 characters: 54 from kAddress, the question mark and 1,024 letters.
  // The program's path and the quotes come on top.
  openUrlInDefaultBrowser(std::string(kAddress) + "?" + std::string(1024, 'q'));
  EXPECT_EQ(started(), "");
}

// A quote inside the address would close the argument early and turn the rest into options for the
// browser. The launch is tried as well as isPlainAddress, to show that it refuses such an address
// by itself.
TEST_F(DefaultBrowser, StartsNothingForAnAddressThatIsNotOneArgument) {
  chooseProgId("KorvaneTest.A");
  setCommand("KorvaneTest.A", {{"", quoted("A") + " %1"}});
  for (const std::string& address :
       {std::string(kAddress) + "\" --evil", std::string(kAddress) + " --evil", std::string(kAddress) + "\t",
        std::string(kAddress) + "\n", std::string()}) {
    SCOPED_TRACE(address);
    EXPECT_FALSE(isPlainAddress(address));
    openUrlInDefaultBrowser(address);
    EXPECT_EQ(started(), "");
  }
  // The same address with nothing appended passes, so it was the added characters that got the
  // longer ones refused.
  EXPECT_TRUE(isPlainAddress(kAddress));
}

class ValueTexts : public ::testing::Test {
 protected:
  static constexpr char kPath[] = "Software\\KorvaneTests\\ValueTexts";
  // A run that was cut short may have left values here, and they would show up in the enumeration.
  void SetUp() override { systest::deleteKey(HKEY_CURRENT_USER, kPath); }
  // Deletes one level higher than SetUp does, so the parent key made on the way goes too.
  void TearDown() override { systest::deleteKey(HKEY_CURRENT_USER, "Software\\KorvaneTests"); }
};

TEST_F(ValueTexts, GivesEveryValueAsTextInEnumerationOrder) {
  // The longest text that still comes back. One more character, as in "g", yields an empty string
  // that keeps its place in the list.
  const std::string largest(16382, 'L');  // 16,383 bytes with its NUL
  // The lengths are spelled out because a string built from a literal alone would stop at the
  // first NUL. Whatever the type, the expected text ends at that NUL: "ab", NUL, "cd" gives "ab",
  // and the list in "e" gives only "one". %TEMP% stays unexpanded, and the REG_DWORD's bytes are
  // taken as characters, not as a number.
  const std::vector<std::pair<const char*, systest::StoredValue>> values = {
      {"a", storedText("plain")},
      {"b", {REG_EXPAND_SZ, std::string("%TEMP%\\x\0", 9)}},
      {"c", {REG_DWORD, std::string("123\0", 4)}},
      {"d", {REG_BINARY, std::string("ab\0cd", 5)}},
      {"e", {REG_MULTI_SZ, std::string("one\0two\0\0", 9)}},
      {"f", storedText(largest)},
      {"g", storedText(largest + "!")},  // does not fit: empty
      {"h", {REG_SZ, "unterminated"}},
  };
  // Names in alphabetical order: Windows lists values as created, Wine sorted.
  for (const auto& [name, value] : values) {
    systest::writeValue(HKEY_CURRENT_USER, kPath, name, value);
  }
  const ScopedKey key = openKey(HKEY_CURRENT_USER, kPath, KEY_READ);
  ASSERT_TRUE(key);
  const std::vector<std::string> expected = {"plain", "%TEMP%\\x", "123", "ab",
                                             "one",   largest,     "",    "unterminated"};
  EXPECT_EQ(collectValueTexts(key.get()), expected);
}

TEST_F(ValueTexts, GivesNothingForAKeyWithoutValues) {
  systest::makeKey(HKEY_CURRENT_USER, kPath);
  const ScopedKey key = openKey(HKEY_CURRENT_USER, kPath, KEY_READ);
  // Separates a key without values from one that could not be opened.
  ASSERT_TRUE(key);
  EXPECT_TRUE(collectValueTexts(key.get()).empty());
}

// In "aaa" the first "aa" becomes "b" and the search goes on behind it, where a single "a" is
// left, hence "ba". Resuming behind the inserted text is also what lets a replacement containing
// the pattern come to an end.
TEST(ReplaceAll, ReplacesEveryOccurrenceLeftToRightWithoutOverlap) {
  const struct {
    const char* text;
    const char* pattern;
    const char* replacement;
    const char* expected;
  } cases[] = {
      {"\"b.exe\" %1", "%1", "http://x/", "\"b.exe\" http://x/"},
      {"%1 and %1", "%1", "A", "A and A"},
      {"%1%1", "%1", "", ""},
      {"aaa", "aa", "b", "ba"},
      // The replacement is not searched again.
      {"%1", "%1", "%1%1", "%1%1"},
      {"x %1 y", "%1", "%1 %1", "x %1 %1 y"},
      {"no placeholder", "%1", "A", "no placeholder"},
      {"same", "same", "same", "same"},
      {"", "%1", "A", ""},
      // An empty pattern changes nothing (and must not hang).
      {"text", "", "A", "text"},
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    replaceAll(text, c.pattern, c.replacement);
    EXPECT_EQ(text, c.expected) << "\"" << c.text << "\" /" << c.pattern << "/" << c.replacement;
  }
}

}  // namespace
