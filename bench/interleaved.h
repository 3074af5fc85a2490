// Side-by-side timing for benchmarks whose claim is a ratio: the subject and its anchor are
// timed by turns inside every iteration of one run, so that the machine's load, which comes
// and goes, falls on both alike. Run with --benchmark_repetitions to see the ratio's spread.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace zepbench {

// Nanoseconds that one call of `work` takes.
template <typename Work>
double NanosecondsOf(Work&& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  const auto stop = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::nano>(stop - start).count();
}

// Totals of the subject and of its anchor over every iteration of a run.
struct Interleaved {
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

}  // namespace zepbench
