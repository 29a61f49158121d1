// The points an update passes where a test may fail it, or hold it there
// while the process is ended from outside. Portable.
#pragma once

#include <functional>

enum class UpdatePoint {
  kFirstMove,           // the clean-up moved its first file aside
  kHalfMoves,           // ... half of them
  kFirstEntry,          // the extraction is about to write its first entry
  kMiddleEntry,         // ... the middle one
  kLastEntry,           // ... the last one
  kExtracted,           // every entry is written and the program is there
  kBeforeRegistration,  // the links are made; the registry is next
};

// True when the update goes on from `point`: always, unless a test hook
// says otherwise.
bool passUpdatePoint(UpdatePoint point);

// Test hook: told of every point; false fails the update there. Empty
// removes it.
void setUpdatePointHookForTesting(std::function<bool(UpdatePoint)> hook);
