// The clock of every speed benchmark: the calling thread's own CPU time, so that time spent
// descheduled on a shared machine does not count (page faults do). Free of Google Benchmark,
// so that the Windows build's programs use the same clock.
#pragma once

#include <time.h>

namespace zepbench {

inline double ThreadNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return 1e9 * static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec);
}

// Nanoseconds of the thread's CPU time that one call of `work` takes.
template <typename Work>
double NanosecondsOf(Work&& work) {
  const double start = ThreadNanoseconds();
  work();
  return ThreadNanoseconds() - start;
}

}  // namespace zepbench
