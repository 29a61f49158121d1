// Archives made by the tests with libzip's writer, and the helpers that
// look at what an extraction left on disk. Paths are narrow texts in the
// system's code page, as the extractor takes them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "extract/files.h"
#include "tests/support/scratch.h"

// What the install job holds in its failure text when it extracts.
inline constexpr char kTextBefore[] = "unzip error 03";

struct FixtureEntry {
  enum Kind { kDeflated, kStored, kFolder, kEncrypted };

  FixtureEntry(std::string entryName, std::string entryContent, Kind entryKind = kDeflated)
      : name(std::move(entryName)), content(std::move(entryContent)), kind(entryKind) {}

  std::string name;
  std::string content;
  Kind kind;
  bool legacyName = false;  // the name's bytes as they are, not flagged UTF-8
  uint32_t attributes = 0;  // nonzero: Windows attribute bits, as a Windows tool stores them
  uint32_t unixMode = 0;    // nonzero: a Unix mode, as a Unix tool stores it
  std::optional<files::FileTimes> ntfsTimes;  // the NTFS extra field
  time_t modified = 0;                        // nonzero: the entry's DOS time
};

// Writes a new archive at `path`; a failure fails the test.
void writeZip(const std::string& path, const std::vector<FixtureEntry>& entries);

// Flips bytes in the middle of the data of the first entry called `name`, so
// that it no longer matches its checksum.
void corruptEntryData(const std::string& path, const std::string& name);

// Makes both headers of the first entry called `name` declare `size` bytes
// unpacked, whatever its data holds.
void declareUnpackedSize(const std::string& path, const std::string& name, uint32_t size);

// `size` bytes of text-like data that deflate shrinks but cannot skip.
std::string sampleContent(size_t size, unsigned seed);

// The whole file, or nullopt when it cannot be opened.
std::optional<std::string> fileContent(const std::string& path);

// Every file and folder under `folder`, as paths relative to it with "/"
// separators, sorted. Only for folders whose names are plain ASCII.
std::vector<std::string> listTree(const std::string& folder);

// `relative` uses "/"; the result uses the system's separators.
std::string joinPath(const std::string& folder, const std::string& relative);

// A package and a destination folder in a scratch folder of the test's own:
// <scratch>/package.zip and <scratch>/root/Korvane. root exists; Korvane is
// missing until something makes it.
class ExtractionTest : public ::testing::Test {
 protected:
  ExtractionTest();

  bool extract(const std::string& zipPath, const std::string& folder);
  bool extract() { return extract(package, dest); }
  std::string at(const std::string& relative) const { return joinPath(dest, relative); }

  ScratchFolder scratch;
  const std::string package;
  const std::string root;
  const std::string dest;
  std::string errorText = kTextBefore;
};
