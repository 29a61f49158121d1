// What the Windows benchmarks read from the system: CPU time of a thread or
// a process, and a process's peak working set. Windows only.
#pragma once

#include <windows.h>

#include <psapi.h>

#include <cstdint>

namespace bench {

inline double cpuSeconds(const FILETIME& kernel, const FILETIME& user) {
  const auto ticks = [](const FILETIME& time) {
    return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  };
  return static_cast<double>(ticks(kernel) + ticks(user)) / 1e7;  // 100 ns ticks
}

// User and kernel time the thread has run so far, in seconds; 0 when it
// cannot be read.
inline double threadCpuSeconds(HANDLE thread) {
  FILETIME created{}, exited{}, kernel{}, user{};
  return GetThreadTimes(thread, &created, &exited, &kernel, &user) ? cpuSeconds(kernel, user) : 0;
}

inline double processCpuSeconds(HANDLE process) {
  FILETIME created{}, exited{}, kernel{}, user{};
  return GetProcessTimes(process, &created, &exited, &kernel, &user) ? cpuSeconds(kernel, user) : 0;
}

// The most memory the process has held resident so far, in bytes; 0 when
// it cannot be read.
inline double peakWorkingSet(HANDLE process) {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  return GetProcessMemoryInfo(process, &counters, sizeof counters)
             ? static_cast<double>(counters.PeakWorkingSetSize)
             : 0;
}

}  // namespace bench
