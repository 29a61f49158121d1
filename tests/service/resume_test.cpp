// How a broken download goes on: reading an answer's head, what an answer
// to a resumed request does to the bytes held, and the row of tries with
// its waits. No transfer happens here.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "service/resume.h"

namespace {

// Feeds the lines to take() one at a time, each with its CRLF, the way libcurl hands header lines
// to a callback. An empty string therefore becomes the bare CRLF that closes a head, which lets
// one list hold several heads in a row.
AnswerHead headOf(const std::vector<std::string>& lines) {
  AnswerHead head;
  for (const std::string& line : lines) head.take(line + "\r\n");
  return head;
}

// Gives the fixed 29-character date form of HTTP, such as "Tue, 15 Dec 2026 10:00:00 GMT". The day
// and month names come from the C locale, so they are English only while the program leaves that
// locale alone.
std::string httpDate(time_t when) {
  char text[64] = {};
  std::tm parts{};
#ifdef _WIN32
  // Microsoft's gmtime_s takes the result first and the time second; POSIX's gmtime_r takes them
  // the other way round.
  gmtime_s(&parts, &when);
#else
  gmtime_r(&when, &parts);
#endif
  std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
  return text;
}

TEST(AnswerHead, ReadsWhatResumingNeeds) {
  // The lower-case "etag" and the spaces around 900 are deliberate input: field names match in any
  // case and values are trimmed. The numbers agree with each other, as both ends of a range are
  // included: 999 - 100 + 1 = 900.
  const AnswerHead head = headOf({"HTTP/1.1 206 Partial Content", "etag: \"v1\"",
                                  "Last-Modified: Tue, 15 Dec 2026 10:00:00 GMT", "Content-Length:  900 ",
                                  "Content-Range: bytes 100-999/1000", "Retry-After: 7"});
  EXPECT_EQ(head.status, 206);
  // The quotes belong to the tag and stay on it; condition() later gives the same quoted text
  // back.
  EXPECT_EQ(head.etag, "\"v1\"");
  EXPECT_EQ(head.lastModified, "Tue, 15 Dec 2026 10:00:00 GMT");
  EXPECT_EQ(head.contentLength, 900);
  EXPECT_EQ(head.rangeFirst, 100);
  EXPECT_EQ(head.rangeLast, 999);
  EXPECT_EQ(head.rangeTotal, 1000);
  EXPECT_EQ(head.retryAfterSeconds, 7);
}

// A redirect's or a proxy tunnel's head comes first: only the last counts.
TEST(AnswerHead, AStatusLineStartsAfresh) {
  // Three heads in one stream: the tunnel's, the redirect's and the file's. If the 302's tag
  // survived into the last head, a later resume would name the wrong file.
  const AnswerHead head = headOf({"HTTP/1.1 200 Connection established", "", "HTTP/1.1 302 Found",
                                  "ETag: \"old\"", "Location: /x", "", "HTTP/2 200", "Content-Length: 5"});
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.etag, "");
  EXPECT_EQ(head.contentLength, 5);
}

TEST(AnswerHead, UnreadableOrUnusableValuesCountAsAbsent) {
  const struct {
    const char* line;
    int64_t rangeFirst, rangeTotal, contentLength;
    int retryAfter;
    const char* etag;
  } cases[] = {
      {"Content-Range: bytes 0-9/*", 0, -1, -1, -1, ""},
      {"Content-Range: bytes */1000", -1, -1, -1, -1, ""},
      {"Content-Range: bytes 9-3/1000", -1, -1, -1, -1, ""},
      {"Content-Range: items 0-9/10", -1, -1, -1, -1, ""},
      {"Content-Length: -5", -1, -1, -1, -1, ""},
      {"Content-Length: 12abc", -1, -1, -1, -1, ""},
      {"Retry-After: 3600", -1, -1, -1, kRetryAfterLimitSeconds, ""},
      {"Retry-After: soon", -1, -1, -1, -1, ""},
      {"Retry-After: Thu, 01 Jan 1998 00:00:00 GMT", -1, -1, -1, 0, ""},
      {"ETag: W/\"weak\"", -1, -1, -1, -1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // The range is read even under a 200, so parsing does not depend on the status; whether a
    // range makes sense is left to accept(). Every field is compared in each row, so a bad line
    // must not disturb its neighbours either.
    const AnswerHead head = headOf({"HTTP/1.1 200 OK", c.line});
    EXPECT_EQ(head.rangeFirst, c.rangeFirst);
    EXPECT_EQ(head.rangeTotal, c.rangeTotal);
    EXPECT_EQ(head.contentLength, c.contentLength);
    EXPECT_EQ(head.retryAfterSeconds, c.retryAfter);
    EXPECT_EQ(head.etag, c.etag);
  }
  // The date is made from one reading of the clock and turned back into seconds by a later one, in
  // whole seconds. The result can fall a little below 20, hence the range from 15 to 20.
  const AnswerHead later = headOf({"HTTP/1.1 503 Busy", "Retry-After: " + httpDate(std::time(nullptr) + 20)});
  EXPECT_GE(later.retryAfterSeconds, 15);
  EXPECT_LE(later.retryAfterSeconds, 20);
}

// A download that took `held` bytes of a 1000-byte file named by `etag`
// (or only by its date) before its line broke.
DownloadResume brokenAt(int64_t held, const std::string& etag = "\"v1\"") {
  DownloadResume resume;
  // This head has no ETag line; the tag is set on the field below, so an empty `etag` leaves the
  // date as the file's only name.
  AnswerHead first = headOf({"HTTP/1.1 200 OK", "Content-Length: 1000",
                             "Last-Modified: Tue, 15 Dec 2026 10:00:00 GMT"});
  first.etag = etag;
  // EXPECT rather than ASSERT, because a failed ASSERT returns without a value and so compiles
  // only in functions returning void.
  EXPECT_EQ(resume.accept(first), BodyUse::kWhole);
  resume.took(static_cast<size_t>(held));
  // This counts as the first failed try, so what brokenAt() returns already stands at one failure.
  // Tests that count failures or waits start from there.
  EXPECT_EQ(resume.afterTry(CURLE_PARTIAL_FILE, BodyUse::kWhole, first), TryNext::kRetry);
  return resume;
}

TEST(DownloadResume, AsksForTheRestByTheFilesName) {
  const DownloadResume tagged = brokenAt(400);
  // With 400 bytes held, 0 to 399 are in hand, so the count is also the offset of the next byte
  // wanted.
  EXPECT_EQ(tagged.resumeAt(), 400);
  // The head had a date as well: the tag wins when both are known, and the date serves only
  // without one.
  EXPECT_EQ(tagged.condition(), "\"v1\"");
  const DownloadResume dated = brokenAt(400, "");
  EXPECT_EQ(dated.resumeAt(), 400);
  EXPECT_EQ(dated.condition(), "Tue, 15 Dec 2026 10:00:00 GMT");
  EXPECT_EQ(DownloadResume().resumeAt(), 0);
}

TEST(DownloadResume, DecidesWhatAnAnswerToTheRangeIs) {
  // Bytes are appended only if the range starts at 400, the total is still 1000 and a tag, if
  // sent, is the same. A 200 replaces what is held, so its new tag does no harm. A 503 or 429 says
  // nothing about the file, so the 400 bytes stay.
  const struct {
    const char* what;
    std::vector<std::string> head;
    BodyUse use;
    int64_t heldAfter;  // what is left of the 400 bytes held
  } cases[] = {
      {"the rest", {"HTTP/1.1 206 Partial", "Content-Range: bytes 400-999/1000", "ETag: \"v1\""}, BodyUse::kAppend, 400},
      {"the rest, untagged", {"HTTP/1.1 206 Partial", "Content-Range: bytes 400-999/1000"}, BodyUse::kAppend, 400},
      {"the whole file", {"HTTP/1.1 200 OK", "Content-Length: 1000", "ETag: \"v2\""}, BodyUse::kWhole, 0},
      {"another place", {"HTTP/1.1 206 Partial", "Content-Range: bytes 0-999/1000"}, BodyUse::kMismatch, 0},
      {"another size", {"HTTP/1.1 206 Partial", "Content-Range: bytes 400-1199/1200"}, BodyUse::kMismatch, 0},
      {"another tag", {"HTTP/1.1 206 Partial", "Content-Range: bytes 400-999/1000", "ETag: \"v2\""},
       BodyUse::kMismatch, 0},
      {"no range at all", {"HTTP/1.1 206 Partial"}, BodyUse::kMismatch, 0},
      {"past the end", {"HTTP/1.1 416 Range Not Satisfiable", "Content-Range: bytes */400"}, BodyUse::kMismatch, 0},
      {"a missing page", {"HTTP/1.1 404 Not Found"}, BodyUse::kMismatch, 0},
      {"busy", {"HTTP/1.1 503 Busy", "Retry-After: 2"}, BodyUse::kNotTheFile, 400},
      {"too many", {"HTTP/1.1 429 Too Many Requests"}, BodyUse::kNotTheFile, 400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DownloadResume resume = brokenAt(400);
    EXPECT_EQ(resume.accept(headOf(c.head)), c.use);
    // Checked straight after accept(), before any took(): it is accept() itself that gives up the
    // held bytes, so the new body is counted from 0.
    EXPECT_EQ(resume.held(), c.heldAfter);
  }
}

// Without a name for the file (no strong tag, no date) nothing held can be
// continued safely: the next try asks for all of it.
// A part of the file: only those bytes of the file first named, else the
// download ends (the caller takes the whole file instead).
TEST(DownloadResume, APartIsOnlyThosePartsBytesOfTheSameFile) {
  const auto partOf = [](int64_t first, int64_t last, int64_t held) {
    DownloadResume resume;
    resume.wantPart(first, last);
    // The held count is relative to the part, not to the file: 40 bytes of a part starting at 200
    // make the next request start at 200 + 40 = 240, while its end stays 299.
    resume.continueFrom(held, 1000, "\"v1\"", "");
    return resume;
  };
  EXPECT_EQ(partOf(200, 299, 0).range(), "200-299");
  EXPECT_EQ(partOf(200, 299, 40).range(), "240-299") << "the rest of the part";
  // Stricter than for a whole download: a 200 is refused here, since its body would start at byte
  // 0 instead of 240, and a range without a total is refused as well. Only the 503 leaves the part
  // open for another try.
  const struct {
    const char* what;
    std::vector<std::string> head;
    BodyUse use;
  } answers[] = {
      {"the rest of the part", {"HTTP/1.1 206 Partial Content", "ETag: \"v1\"", "Content-Range: bytes 240-299/1000"},
       BodyUse::kAppend},
      {"the whole file: ranges ignored, or it changed", {"HTTP/1.1 200 OK", "ETag: \"v2\""}, BodyUse::kNotThePart},
      {"another file's part", {"HTTP/1.1 206 Partial Content", "ETag: \"v2\"", "Content-Range: bytes 240-299/1000"},
       BodyUse::kNotThePart},
      {"other bytes", {"HTTP/1.1 206 Partial Content", "ETag: \"v1\"", "Content-Range: bytes 240-999/1000"},
       BodyUse::kNotThePart},
      {"another size", {"HTTP/1.1 206 Partial Content", "ETag: \"v1\"", "Content-Range: bytes 240-299/2000"},
       BodyUse::kNotThePart},
      {"no size", {"HTTP/1.1 206 Partial Content", "ETag: \"v1\"", "Content-Range: bytes 240-299/*"},
       BodyUse::kNotThePart},
      {"the server's trouble", {"HTTP/1.1 503 Busy"}, BodyUse::kNotTheFile},
  };
  for (const auto& c : answers) {
    DownloadResume resume = partOf(200, 299, 40);
    const AnswerHead head = headOf(c.head);
    EXPECT_EQ(resume.accept(head), c.use) << c.what;
    if (c.use == BodyUse::kNotThePart) {
      // CURLE_WRITE_ERROR is what libcurl reports when the receiver turns the body away. The stop
      // code replaces it with CURLE_RANGE_ERROR, which tells the caller that the part failed and
      // not the writing.
      EXPECT_EQ(resume.afterTry(CURLE_WRITE_ERROR, c.use, head), TryNext::kStop) << c.what;
      EXPECT_EQ(resume.stopCode(), CURLE_RANGE_ERROR) << c.what;
    }
  }

  // The last bytes, wherever they start: the answer places them and names
  // the file the later parts must be of.
  DownloadResume last;
  // A first byte of -1 turns the second number from a position into a count, giving HTTP's suffix
  // form "-300".
  last.wantPart(-1, 300);
  EXPECT_EQ(last.range(), "-300");
  ASSERT_EQ(last.accept(headOf({"HTTP/1.1 206 Partial Content", "ETag: \"v1\"", "Content-Range: bytes 700-999/1000"})),
            BodyUse::kAppend);
  EXPECT_EQ(last.partFirst(), 700);
  // For a part, size() is the part's own length, 999 - 700 + 1 = 300; fileSize() is the whole
  // file's.
  EXPECT_EQ(last.size(), 300);
  EXPECT_EQ(last.fileSize(), 1000);
  EXPECT_EQ(last.etag(), "\"v1\"");
  last.took(100);
  const AnswerHead cut = headOf({"HTTP/1.1 206 Partial Content", "Content-Range: bytes 700-999/1000"});
  EXPECT_EQ(last.afterTry(CURLE_PARTIAL_FILE, BodyUse::kAppend, cut), TryNext::kRetry);
  // Once an answer has placed the part, the request is no longer a suffix: 700 + 100 held gives
  // 800, and the end is fixed at 999.
  EXPECT_EQ(last.range(), "800-999") << "a cut part goes on where it stopped";
  DownloadResume small;
  small.wantPart(-1, 300);
  // Only 100 bytes come for the 300 wanted, but they run from 0 to the file's last byte, so
  // nothing is lacking.
  EXPECT_EQ(small.accept(headOf({"HTTP/1.1 206 Partial Content", "Content-Range: bytes 0-99/100"})), BodyUse::kAppend)
      << "a file shorter than asked for: all of it";
  DownloadResume elsewhere;
  elsewhere.wantPart(-1, 300);
  // The length of 300 is right and the place is not: the last 300 of 1000 bytes start at 700.
  EXPECT_EQ(elsewhere.accept(headOf({"HTTP/1.1 206 Partial Content", "Content-Range: bytes 0-299/1000"})),
            BodyUse::kNotThePart)
      << "not the last bytes";
}

TEST(DownloadResume, AnUnnamedFileStartsOver) {
  DownloadResume resume;
  // A weak tag reads as no tag, and there is no date to stand in for it, so the file has no usable
  // name.
  const AnswerHead first = headOf({"HTTP/1.1 200 OK", "Content-Length: 1000", "ETag: W/\"weak\""});
  ASSERT_EQ(resume.accept(first), BodyUse::kWhole);
  resume.took(300);
  ASSERT_EQ(resume.afterTry(CURLE_RECV_ERROR, BodyUse::kWhole, first), TryNext::kRetry);
  // The 300 bytes may still be held here, but the offset asked for is 0; the next whole answer
  // then drops them.
  EXPECT_EQ(resume.resumeAt(), 0);
  EXPECT_EQ(resume.accept(first), BodyUse::kWhole);
  EXPECT_EQ(resume.held(), 0);
}

TEST(DownloadResume, AFileIsDoneOnlyWhenItsAnnouncedSizeIsHeld) {
  DownloadResume resume = brokenAt(400);
  // A valid range that stops short: it starts at 400 as asked but ends at 699 of 1000.
  const AnswerHead part = headOf({"HTTP/1.1 206 Partial", "Content-Range: bytes 400-699/1000"});
  ASSERT_EQ(resume.accept(part), BodyUse::kAppend);
  resume.took(300);
  // The answer was whole, the file is not: another try for the rest.
  ASSERT_EQ(resume.afterTry(CURLE_OK, BodyUse::kAppend, part), TryNext::kRetry);
  EXPECT_EQ(resume.resumeAt(), 700);
  const AnswerHead rest = headOf({"HTTP/1.1 206 Partial", "Content-Range: bytes 700-999/1000"});
  ASSERT_EQ(resume.accept(rest), BodyUse::kAppend);
  resume.took(300);
  // 400 + 300 + 300 reaches the announced 1000. CURLE_OK alone was not enough one try earlier, at
  // 700.
  EXPECT_EQ(resume.afterTry(CURLE_OK, BodyUse::kAppend, rest), TryNext::kDone);
}

// Tries that bring nothing new, one after another: the waits between them,
// and the end of the row.
std::vector<int> waitsUntilStop(DownloadResume& resume, int code, const AnswerHead& head, BodyUse use) {
  // Neither accept() nor took() is called between the tries, so none of them brings a byte. The
  // loop ends only because afterTry() stops returning kRetry; with an unlimited row it would not
  // end.
  std::vector<int> waits;
  while (resume.afterTry(code, use, head) == TryNext::kRetry) waits.push_back(resume.waitSeconds());
  return waits;
}

TEST(DownloadResume, WaitsLongerAndLongerThenGivesUp) {
  const std::vector<int> schedule(std::begin(kRetryWaitSeconds), std::end(kRetryWaitSeconds));
  DownloadResume cut = brokenAt(100);
  // The break inside brokenAt() already used the first wait, so the row goes on with the second.
  EXPECT_EQ(waitsUntilStop(cut, CURLE_RECV_ERROR, AnswerHead{}, BodyUse::kNone),
            std::vector<int>(schedule.begin() + 1, schedule.end()));
  EXPECT_EQ(cut.stopCode(), CURLE_RECV_ERROR);

  // A server in trouble: its Retry-After instead, the answer's own failure.
  DownloadResume busy;
  const AnswerHead later = headOf({"HTTP/1.1 503 Busy", "Retry-After: 2"});
  // Waits lie between tries, so there is one fewer than kDownloadTries. The transfer itself went
  // well (CURLE_OK); the 503 makes it a failure, is retried even with nothing held, and gives the
  // stop code.
  EXPECT_EQ(waitsUntilStop(busy, CURLE_OK, later, BodyUse::kNone), std::vector<int>(kDownloadTries - 1, 2));
  EXPECT_EQ(busy.stopCode(), CURLE_HTTP_RETURNED_ERROR);
  DownloadResume unsaid;
  // Without a Retry-After the table's own waits apply, here from the first one because this object
  // has no earlier failure.
  EXPECT_EQ(waitsUntilStop(unsaid, CURLE_WRITE_ERROR, headOf({"HTTP/1.1 502 Bad Gateway"}), BodyUse::kNotTheFile),
            schedule);
}

TEST(DownloadResume, ATryThatBringsSomethingNewStartsTheRowAgain) {
  constexpr int64_t kKb = 1024;
  // The file is 10 MiB, so the 102400 bytes taken first (100 * 1024) leave plenty to come and no
  // try completes it by accident.
  const AnswerHead first = headOf({"HTTP/1.1 200 OK", "Content-Length: 10485760", "ETag: \"v1\""});
  DownloadResume resume;
  ASSERT_EQ(resume.accept(first), BodyUse::kWhole);
  resume.took(100 * kKb);
  ASSERT_EQ(resume.afterTry(CURLE_RECV_ERROR, BodyUse::kWhole, first), TryNext::kRetry);
  const AnswerHead rest = headOf({"HTTP/1.1 206 Partial", "Content-Range: bytes 102400-10485759/10485760"});
  for (int i = 0; i < 5; ++i) ASSERT_EQ(resume.afterTry(CURLE_RECV_ERROR, BodyUse::kNone, rest), TryNext::kRetry);
  // One failure after the first 100 KiB, plus five that brought nothing.
  EXPECT_EQ(resume.failures(), 6);
  ASSERT_EQ(resume.accept(rest), BodyUse::kAppend);
  resume.took(kLeastNewBytes);
  ASSERT_EQ(resume.afterTry(CURLE_RECV_ERROR, BodyUse::kAppend, rest), TryNext::kRetry);
  // The failure that ends a fruitful try is itself counted, so the row starts again at 1 and not
  // at 0, with the first wait of the table.
  EXPECT_EQ(resume.failures(), 1);
  EXPECT_EQ(resume.waitSeconds(), kRetryWaitSeconds[0]);
  // A trickle is nothing new, however many tries bring one.
  for (int i = 0; i < kDownloadTries - 2; ++i) {
    // Each try brings an eighth of what counts as new. The count is 1 before the loop and
    // kDownloadTries - 1 after it, so the next failure is the last one allowed.
    resume.took(kLeastNewBytes / 8);
    ASSERT_EQ(resume.afterTry(CURLE_RECV_ERROR, BodyUse::kAppend, rest), TryNext::kRetry);
  }
  resume.took(kLeastNewBytes / 8);
  EXPECT_EQ(resume.afterTry(CURLE_RECV_ERROR, BodyUse::kAppend, rest), TryNext::kStop);
  EXPECT_EQ(resume.failures(), kDownloadTries);

  // Starting over is nothing new until it passes the furthest point.
  DownloadResume over = brokenAt(600);
  const AnswerHead whole = headOf({"HTTP/1.1 200 OK", "Content-Length: 1000", "ETag: \"v1\""});
  ASSERT_EQ(over.accept(whole), BodyUse::kWhole);
  over.took(500);
  ASSERT_EQ(over.afterTry(CURLE_RECV_ERROR, BodyUse::kWhole, whole), TryNext::kRetry);
  // The furthest point was 600 and this try reached only 500 after dropping everything, so it adds
  // to the failure from brokenAt() instead of starting the row again.
  EXPECT_EQ(over.failures(), 2);
}

// A server that never continues what it sent: three fresh starts, then no
// more, whether it sends another part or the whole file again.
TEST(DownloadResume, AnAddressStartsOverAtMostThreeTimes) {
  // Starts at 0 while 400 bytes are held, so accept() calls it a mismatch each time.
  const AnswerHead elsewhere = headOf({"HTTP/1.1 206 Partial", "Content-Range: bytes 0-999/1000"});
  const AnswerHead whole = headOf({"HTTP/1.1 200 OK", "Content-Length: 1000", "ETag: \"v1\""});
  for (const bool partAnswers : {true, false}) {
    SCOPED_TRACE(partAnswers ? "another part each time" : "the whole file each time");
    DownloadResume resume = brokenAt(400);
    // One round more than allowed: the first kStartOvers rounds must go on, and the last must
    // stop.
    for (int time = 1; time <= kStartOvers + 1; ++time) {
      SCOPED_TRACE(time);
      TryNext next;
      if (partAnswers) {
        ASSERT_EQ(resume.accept(elsewhere), BodyUse::kMismatch);
        next = resume.afterTry(CURLE_OK, BodyUse::kMismatch, elsewhere);
      } else {
        ASSERT_EQ(resume.accept(whole), BodyUse::kWhole);
        resume.took(400);
        next = resume.afterTry(CURLE_PARTIAL_FILE, BodyUse::kWhole, whole);
      }
      EXPECT_EQ(resume.startOvers(), time);
      if (time <= kStartOvers) {
        // The two ways differ in what comes next: a mismatch has brought no usable byte and must
        // ask again from the start, while a broken whole file has 400 new bytes to continue from.
        EXPECT_EQ(next, partAnswers ? TryNext::kStartOver : TryNext::kRetry);
        if (partAnswers) {
          // The mismatch left nothing held, so a whole answer that breaks at 400 sets up the next
          // round. It does not count as a start over, because there was nothing to throw away:
          // startOvers() still equals `time` in the next round.
          ASSERT_EQ(resume.accept(whole), BodyUse::kWhole);
          resume.took(400);
          ASSERT_EQ(resume.afterTry(CURLE_PARTIAL_FILE, BodyUse::kWhole, whole), TryNext::kRetry);
        }
      } else {
        EXPECT_EQ(next, TryNext::kStop);
        // The try's own code was CURLE_OK or CURLE_PARTIAL_FILE; the stop code names the real
        // reason, that the server does not continue the file.
        EXPECT_EQ(resume.stopCode(), CURLE_RANGE_ERROR);
      }
    }
  }
  // A whole file that arrives whole is done, however often it started over.
  DownloadResume resume = brokenAt(400);
  for (int time = 0; time <= kStartOvers; ++time) {
    ASSERT_EQ(resume.accept(whole), BodyUse::kWhole);
    resume.took(400);
    // The result is left unchecked because the last of these rounds passes the limit. What matters
    // is that the complete file accepted afterwards still ends in kDone.
    resume.afterTry(CURLE_PARTIAL_FILE, BodyUse::kWhole, whole);
  }
  ASSERT_EQ(resume.accept(whole), BodyUse::kWhole);
  resume.took(1000);
  EXPECT_EQ(resume.afterTry(CURLE_OK, BodyUse::kWhole, whole), TryNext::kDone);
}

TEST(DownloadResume, WhatRetryingCannotMendEndsAtOnce) {
  // The same code can go either way: refused with 0 bytes held stops at once, refused with 200
  // held is retried, since the address has already shown that it works. A bad certificate or a
  // forbidden protocol stops in both cases.
  const struct {
    const char* what;
    int code;
    int64_t held;
    TryNext next;
  } cases[] = {
      // Before the first byte: the fallback address's business.
      {"host unknown", CURLE_COULDNT_RESOLVE_HOST, 0, TryNext::kStop},
      {"refused", CURLE_COULDNT_CONNECT, 0, TryNext::kStop},
      {"stalled", CURLE_OPERATION_TIMEDOUT, 0, TryNext::kStop},
      {"reset", CURLE_RECV_ERROR, 0, TryNext::kStop},
      // Never mended by asking again.
      {"certificate refused", CURLE_PEER_FAILED_VERIFICATION, 200, TryNext::kStop},
      {"redirect to http", CURLE_UNSUPPORTED_PROTOCOL, 200, TryNext::kStop},
      // The line went away after a part.
      {"the Wi-Fi dropped", CURLE_COULDNT_RESOLVE_HOST, 200, TryNext::kRetry},
      {"refused after a part", CURLE_COULDNT_CONNECT, 200, TryNext::kRetry},
      {"no TLS after a part", CURLE_SSL_CONNECT_ERROR, 200, TryNext::kRetry},
  };
  const AnswerHead whole = headOf({"HTTP/1.1 200 OK", "Content-Length: 1000", "ETag: \"v1\""});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DownloadResume resume;
    if (c.held > 0) {
      ASSERT_EQ(resume.accept(whole), BodyUse::kWhole);
      resume.took(static_cast<size_t>(c.held));
    }
    // The head is the same good 200 in every row, even where no answer came, so only the code and
    // the bytes held decide.
    EXPECT_EQ(resume.afterTry(c.code, c.held > 0 ? BodyUse::kWhole : BodyUse::kNone, whole), c.next);
    if (c.next == TryNext::kStop) {
      // Here libcurl's own code is passed on unchanged, so the caller sees the true cause.
      EXPECT_EQ(resume.stopCode(), c.code);
    }
  }
  // The tunnel refused by a proxy that wants a logon it does not get.
  DownloadResume refused = brokenAt(200);
  // With 200 bytes held, CURLE_RECV_ERROR by itself would be retried; the 407 in the head is what
  // ends the row.
  EXPECT_EQ(refused.afterTry(CURLE_RECV_ERROR, BodyUse::kNone, headOf({"HTTP/1.1 407 Proxy Authentication"})),
            TryNext::kStop);
}

}  // namespace
