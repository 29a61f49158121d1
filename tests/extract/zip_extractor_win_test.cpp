// What only Windows keeps: attribute bits and file times, sharing, and the
// ANSI code page of the names.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <optional>
#include <vector>
#include <string>

#include "base/win_handles.h"
#include "base/wide_text.h"
#include "extract/zip_extractor.h"
#include "tests/extract/zip_fixture.h"

namespace {

using WindowsExtraction = ExtractionTest;

uint64_t ticks(const FILETIME& time) {
  return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

TEST_F(WindowsExtraction, FilesGetTheEntrysAttributesAndTimes) {
  const files::FileTimes ntfs{132000000000000000 + 1234567, 131000000000000000 + 7654321,
                              133000000000000000 + 1};
  FixtureEntry hidden("hidden.dll", "h");
  hidden.attributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE;
  hidden.ntfsTimes = ntfs;
  FixtureEntry readOnly("readonly.dll", "r", FixtureEntry::kStored);
  readOnly.attributes = FILE_ATTRIBUTE_READONLY;
  writeZip(package, {hidden, readOnly, {"plain.dll", "p"}});
  ASSERT_TRUE(extract()) << errorText;

  const DWORD kShown = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM;
  EXPECT_EQ(GetFileAttributesA(at("hidden.dll").c_str()) & kShown, FILE_ATTRIBUTE_HIDDEN);
  EXPECT_EQ(GetFileAttributesA(at("readonly.dll").c_str()) & kShown, FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(GetFileAttributesA(at("plain.dll").c_str()) & kShown, 0u);
  SetFileAttributesA(at("readonly.dll").c_str(), FILE_ATTRIBUTE_NORMAL);  // for the clean-up

  // Wine keeps no creation time on a Linux file system; the other two are
  // exact to the 100 ns.
  ScopedHandle file(CreateFileA(at("hidden.dll").c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                nullptr));
  ASSERT_TRUE(file);
  FILETIME creation, lastAccess, lastWrite;
  ASSERT_TRUE(GetFileTime(file.get(), &creation, &lastAccess, &lastWrite));
  EXPECT_EQ(ticks(lastWrite), ntfs.lastWrite);
  EXPECT_EQ(ticks(lastAccess), ntfs.lastAccess);
}

TEST_F(WindowsExtraction, ReadOnlyFilesAndSecondNamesAreReplacedNotWrittenThrough) {
  ASSERT_TRUE(CreateDirectoryA(dest.c_str(), nullptr));
  // A file outside the product folder with a second name inside it.
  const std::string outside = dest + "-outside.dll";
  { std::ofstream(outside, std::ios::binary) << "outside"; }
  if (!CreateHardLinkA(at("shared.dll").c_str(), outside.c_str(), nullptr)) {
    GTEST_SKIP() << "no hard links here: " << GetLastError();
  }
  { std::ofstream(at("old.dll"), std::ios::binary) << "old"; }
  ASSERT_TRUE(SetFileAttributesA(at("old.dll").c_str(), FILE_ATTRIBUTE_READONLY));
  writeZip(package, {{"shared.dll", "new shared"}, {"old.dll", "new old"}});

  ASSERT_TRUE(extract()) << errorText;
  EXPECT_EQ(fileContent(at("shared.dll")), "new shared");
  EXPECT_EQ(fileContent(at("old.dll")), "new old");
  EXPECT_EQ(fileContent(outside), "outside");
  DeleteFileA(outside.c_str());
}

TEST_F(WindowsExtraction, ReadsThroughTheFileItIsHandedAndLeavesItOpen) {
  writeZip(package, {{"Korvane.exe", "new"}});
  // As the install run holds its package: others may read it, nothing more.
  ScopedHandle held(CreateFileA(package.c_str(), GENERIC_READ | DELETE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(held);
  EXPECT_FALSE(MoveFileA(package.c_str(), (package + ".moved").c_str()));
  EXPECT_FALSE(DeleteFileA(package.c_str()));

  ZipExtractor extractor;
  extractor.archiveFile = held.get();
  const Result extracted = extractor.extractAll(package, dest);
  ASSERT_TRUE(extracted.ok()) << extracted.text;
  EXPECT_EQ(fileContent(at("Korvane.exe")), "new");
  // Still ours, and still at its start for whoever reads it next.
  LARGE_INTEGER size{};
  EXPECT_TRUE(GetFileSizeEx(held.get(), &size));
  EXPECT_GT(size.QuadPart, 0);
}

TEST_F(WindowsExtraction, AFileInUseRefusesToBeReplaced) {
  ASSERT_TRUE(CreateDirectoryA(dest.c_str(), nullptr));
  const std::string program = at("Korvane.exe");
  {
    ScopedHandle old(CreateFileA(program.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(old.get(), "old", 3, &written, nullptr));
  }
  writeZip(package, {{"first.txt", "1"}, {"Korvane.exe", "new"}});

  {
    // As another program would hold it: no sharing at all.
    ScopedHandle held(CreateFileA(program.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(held);
    EXPECT_FALSE(extract());
    EXPECT_EQ(errorText, "TUnzipItem error code05");
  }
  EXPECT_EQ(fileContent(at("first.txt")), "1");
  EXPECT_EQ(fileContent(program), "old");

  errorText = kTextBefore;
  EXPECT_TRUE(extract()) << errorText;
  EXPECT_EQ(fileContent(program), "new");
}

// The wide form of a UTF-8 text, for looking at what was written.
std::wstring wide(const std::string& utf8) { return toWide(CP_UTF8, utf8); }

std::optional<std::string> wideFileContent(const std::wstring& path) {
  ScopedHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return std::nullopt;
  std::string content(4096, '\0');
  DWORD read = 0;
  if (!ReadFile(file.get(), content.data(), static_cast<DWORD>(content.size()), &read, nullptr)) {
    return std::nullopt;
  }
  content.resize(read);
  return content;
}

TEST_F(WindowsExtraction, NamesBeyondTheCodePageAreWrittenExactly) {
  if (GetACP() != 1252) GTEST_SKIP() << "needs the Western code page, the test bed's";
  const char* const names[] = {
      "\xE8\xA3\xBD\xE5\x93\x81/\xE8\xAA\xAC\xE6\x98\x8E.txt",  // Japanese folder and file
      "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC.txt",  // Greek
      "smile \xF0\x9F\x98\x80.txt",  // U+1F600: a surrogate pair in UTF-16
      // U+FF0F, a fullwidth "/", is a character of the name like any other:
      // never a separator.
      "..\xEF\xBC\x8F..\xEF\xBC\x8Fx.dll",
  };
  std::vector<FixtureEntry> entries = {{"first.txt", "1"}};
  for (const char* name : names) entries.emplace_back(name, name);
  writeZip(package, entries);
  ASSERT_TRUE(extract()) << errorText;

  // dest is plain ASCII: its wide form is its bytes.
  const std::wstring folder(dest.begin(), dest.end());
  for (const char* name : names) {
    SCOPED_TRACE(name);
    std::wstring path = folder + L"\\" + wide(name);
    for (wchar_t& c : path) c = c == L'/' ? L'\\' : c;
    EXPECT_EQ(wideFileContent(path), std::string(name));
  }
  EXPECT_FALSE(fileContent(scratch.file("x.dll")).has_value());
  EXPECT_FALSE(fileContent(joinPath(root, "x.dll")).has_value());

  // One name beyond the limit only through a surrogate pair: the limit
  // counts UTF-16 units, as Windows does. (Folders of 40 emoji keep every
  // component within what the host's file system takes.)
  const std::string smile = "\xF0\x9F\x98\x80";
  const size_t room = files::kMaxPath - dest.size() - 1;
  std::string prefix;
  size_t units = 0;
  while (units + 81 + 3 <= room) {
    for (int i = 0; i < 40; ++i) prefix += smile;
    prefix += "/";
    units += 81;
  }
  const std::string fits = prefix + smile + std::string(room - units - 2, 'a');
  const std::string tooLong = prefix + smile + smile + std::string(room - units - 3, 'a');
  writeZip(package, {{fits, "fits"}});
  EXPECT_TRUE(extract()) << errorText;
  writeZip(package, {{tooLong, "one too many"}});
  errorText = kTextBefore;
  EXPECT_FALSE(extract());
  EXPECT_EQ(errorText, "TUnzipItem error code05");
}

}  // namespace
