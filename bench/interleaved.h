// A speed claim on a shared, noisy machine is a ratio against an anchor measured in the same
// run. Each iteration here runs the subject and then the anchor, timing both on the thread's
// own CPU clock (time spent descheduled does not count, page faults do), so that both see the
// same machine state; the ratio of the sums is reported as the counter "ratio". Run with
// --benchmark_repetitions for its spread.
#pragma once

#include <benchmark/benchmark.h>
#include <time.h>

namespace zepbench {

inline double ThreadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

template <typename Subject, typename Anchor>
void Interleaved(benchmark::State& state, Subject&& subject, Anchor&& anchor) {
  double subjectSeconds = 0;
  double anchorSeconds = 0;
  for (auto _ : state) {
    const double start = ThreadSeconds();
    subject();
    const double middle = ThreadSeconds();
    anchor();
    anchorSeconds += ThreadSeconds() - middle;
    subjectSeconds += middle - start;
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["ratio"] = subjectSeconds / anchorSeconds;
  state.counters["subject_ms"] = 1e3 * subjectSeconds / n;
  state.counters["anchor_ms"] = 1e3 * anchorSeconds / n;
}

}  // namespace zepbench
