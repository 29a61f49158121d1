// Timing shared by every benchmark program: a monotonic stopwatch, the
// median of repeated rounds (the machine is shared and noisy: one round
// says little), and the result lines bench/run.sh gathers into its table.
// Portable; what only Windows can measure is in win/measure_win.h.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

class Stopwatch {
 public:
  Stopwatch() : start_(Clock::now()) {}
  void restart() { start_ = Clock::now(); }
  double seconds() const { return bench::seconds(Clock::now() - start_); }

 private:
  Clock::time_point start_;
};

// The middle value; the upper one of the two middle values of an even count.
// 0 for none.
inline double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Calls `once` `rounds` times (at least once); the median of what it returned.
inline double medianOf(int rounds, const std::function<double()>& once) {
  std::vector<double> values;
  for (int i = 0; i < std::max(1, rounds); ++i) values.push_back(once());
  return median(values);
}

// One line "result NAME VALUE" for bench/run.sh; NAME has no spaces. Plain
// numbers only: seconds, bytes, counts.
inline void result(const char* name, double value) {
  std::printf("result %s %.9g\n", name, value);
  std::fflush(stdout);
}

}  // namespace bench
