// The points an update passes where a test may fail it, or hold it there
// while the process is ended from outside. The job, its steps and the
// backup each ask the hook they were given (...ForTesting on each); the
// product passes them all. Portable, and only this header.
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

// A test's hook: told of every point; false fails the update there. Empty:
// every point is passed.
using UpdatePointHook = std::function<bool(UpdatePoint)>;

inline bool passes(const UpdatePointHook& hook, UpdatePoint point) { return !hook || hook(point); }
