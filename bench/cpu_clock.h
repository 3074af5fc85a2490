// The clock of every speed benchmark. On Linux it is the calling thread's own CPU time, so that
// time spent descheduled on a shared machine does not count (page faults do). Under Wine the
// thread's CPU time advances in steps of 10 ms, coarser than a whole parse of some corpora, so
// the Windows build times with the monotonic wall clock instead (QueryPerformanceCounter): a
// process pinned to one core, with the sides timed by turns, still shares out the load alike,
// and the spread over several processes shows what is left. Free of Google Benchmark, so that
// the Windows build's programs use the same clock.
#pragma once

#if defined(_WIN32)
#include <chrono>
#else
#include <time.h>
#endif

namespace zepbench {

inline double ThreadNanoseconds() {
#if defined(_WIN32)
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
#else
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return 1e9 * static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec);
#endif
}

// Nanoseconds of the benchmark clock that one call of `work` takes.
template <typename Work>
double NanosecondsOf(Work&& work) {
  const double start = ThreadNanoseconds();
  work();
  return ThreadNanoseconds() - start;
}

}  // namespace zepbench
