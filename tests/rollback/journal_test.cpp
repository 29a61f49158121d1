// Reading an update's journal: what it says, and what makes it not ours.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rollback/journal.h"

namespace {

std::string journalOf(const std::string& lines) { return std::string(kJournalFirstLine) + "\n" + lines; }

TEST(Journal, ReadsTheMovesAndHowFarTheUpdateGot) {
  const std::optional<Journal> journal =
      readJournal(journalOf(journalMoveLine(0, "Korvane.exe") + journalMoveLine(1, "data\\lang\\de.lng") +
                            "cleared\nextracted\nmove 2 half-writ"));
  ASSERT_TRUE(journal);
  ASSERT_EQ(journal->moves.size(), 2u);  // the torn last line was never finished
  EXPECT_EQ(journal->moves[1].number, 1);
  EXPECT_EQ(journal->moves[1].path, "data\\lang\\de.lng");
  EXPECT_TRUE(journal->cleared);
  EXPECT_TRUE(journal->extracted);
  EXPECT_FALSE(journal->takenBack());
}

TEST(Journal, TakesBackAnUpdateThatHadNotFinishedOrWasBeingTakenBack) {
  const struct {
    const char* marks;
    bool takenBack;
  } cases[] = {
      {"", true},
      {"cleared\n", true},
      {"cleared\nextracted\n", false},
      {"cleared\nextracted\nrestoring\n", true},
      {"cleared\nrestoring\nemptied\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.marks);
    const std::optional<Journal> journal = readJournal(journalOf(journalMoveLine(0, "a.txt") + c.marks));
    ASSERT_TRUE(journal);
    EXPECT_EQ(journal->takenBack(), c.takenBack);
  }
}

TEST(Journal, ANameThatLeavesTheFolderOrAnUnknownLineIsNotOurs) {
  for (const char* text : {
           "move 0 ..\\outside.txt\n", "move 0 data\\..\\..\\x\n", "move 0 C:\\Windows\\x.dll\n",
           "move 0 \\\\server\\share\\x\n", "move 0 \\root.txt\n", "move 0 a.txt:stream\n", "move 0 a/b.txt\n",
           "move 0 data\\\\x\n", "move 0 .\\x\n", "move 0 \n", "move -1 a.txt\n", "move x a.txt\n",
           "move 0 \xC3\x28.txt\n", "move 0 a\x01.txt\n", "delete everything\n"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(readJournal(journalOf(text)));
  }
  EXPECT_FALSE(readJournal("korvane update journal 3\n"));
  EXPECT_FALSE(readJournal(""));
  EXPECT_FALSE(readJournal(kJournalFirstLine));  // not even its first line finished
}

// What the extraction made is named one by one as it is made: a restore
// removes exactly those, never a file another program made afterwards.
TEST(Journal, NamesWhatTheExtractionMade) {
  const std::optional<Journal> journal =
      readJournal(journalOf(journalMoveLine(0, "Korvane.exe") + "cleared\n" + journalMadeLine("plugins", true) +
                            journalMadeLine("plugins\\new.dll", false) + journalMadeLine("Korvane.exe", false) +
                            "made half-wri"));
  ASSERT_TRUE(journal);
  EXPECT_EQ(journal->version, 2);
  EXPECT_EQ(journal->madeFiles, (std::vector<std::string>{"plugins\\new.dll", "Korvane.exe"}));
  EXPECT_EQ(journal->madeFolders, std::vector<std::string>{"plugins"});
  for (const char* line : {"made ..\\outside.txt\n", "made C:\\Windows\\x.dll\n", "made-folder \n", "made\n"}) {
    SCOPED_TRACE(line);
    EXPECT_FALSE(readJournal(journalOf(line)));
  }
}

// An older installer's journal names only its moves: still ours to put
// right, though nothing in it may say what its extraction made.
TEST(Journal, AnOlderInstallersJournalIsStillRead) {
  const std::string older = std::string(kOlderJournalFirstLine) + "\n" + journalMoveLine(0, "a.txt") + "cleared\n";
  const std::optional<Journal> journal = readJournal(older);
  ASSERT_TRUE(journal);
  EXPECT_EQ(journal->version, 1);
  EXPECT_EQ(journal->moves.size(), 1u);
  EXPECT_FALSE(readJournal(older + journalMadeLine("b.txt", false)));
}

}  // namespace
