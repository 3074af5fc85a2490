// A speed claim on a shared, noisy machine is a ratio against an anchor measured in the same
// run. The subject and its anchor are timed by turns inside every iteration, on the thread's own
// CPU clock (time spent descheduled does not count, page faults do), so that the machine's load,
// which comes and goes, falls on both alike; the ratio of the sums is the counter "ratio". Run
// with --benchmark_repetitions for its spread.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "cpu_clock.h"

namespace zepbench {

// Totals of a subject and of its anchor over every iteration of a run, for benchmarks that
// time the two sides themselves.
struct SideBySide {
  double subjectNs = 0;
  double anchorNs = 0;

  // Reports both, per item, and subject / anchor; `subject` and `anchor` name the columns.
  void Report(benchmark::State& state, int64_t itemsPerIteration, const std::string& subject,
              const std::string& anchor) const {
    const double items = static_cast<double>(state.iterations() * itemsPerIteration);
    state.counters[subject + "_ns"] = subjectNs / items;
    state.counters[anchor + "_ns"] = anchorNs / items;
    state.counters["ratio"] = subjectNs / anchorNs;
  }
};

// The common case: each iteration runs the subject, then the anchor.
template <typename Subject, typename Anchor>
void Interleaved(benchmark::State& state, Subject&& subject, Anchor&& anchor) {
  SideBySide times;
  for (auto _ : state) {
    times.subjectNs += NanosecondsOf(subject);
    times.anchorNs += NanosecondsOf(anchor);
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["ratio"] = times.subjectNs / times.anchorNs;
  state.counters["subject_ms"] = 1e-6 * times.subjectNs / n;
  state.counters["anchor_ms"] = 1e-6 * times.anchorNs / n;
}

}  // namespace zepbench
