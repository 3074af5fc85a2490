// The store's cost per document, through the module's runners: a lookup must cost the same
// whether one document is open or a hundred thousand, and opening documents must take time
// in proportion to their number. Each benchmark times the subject and its anchor by turns in
// the same run and prints their ratio; run with --benchmark_repetitions=N for its spread.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "abi/records.h"
#include "bench_support.h"
#include "interleaved.h"

namespace {

constexpr int64_t kManyDocuments = 100000;
constexpr int64_t kLookups = 21000;
constexpr int64_t kSmallStore = 1000;

struct Runners {
  zephost::RunnerFunction newDocument = zepbench::RunnerOf("JSONZEP_New");
  zephost::RunnerFunction release = zepbench::RunnerOf("JSONZEP_Release");
  zephost::RunnerFunction getType = zepbench::RunnerOf("JSONZEP_GetType");
};

const Runners& Ops() {
  static const Runners runners;
  return runners;
}

double NewDocument() {
  zep::NewRecord record{};
  if (Ops().newDocument(&record) != 0) throw std::runtime_error("JSONZEP_New failed");
  return *zepbench::BenchHost().GetNumber("V_Value");
}

void ReleaseAll() {
  zep::ReleaseRecord record{};
  record.all.given = 1;
  if (Ops().release(&record) != 0) throw std::runtime_error("JSONZEP_Release /A failed");
}

void GetTypeTimes(double id, Handle root, int64_t times) {
  zep::PathRecord record{};
  record.jsonId.given = 1;
  record.jsonId.value = id;
  record.jsonPath.given = 1;
  record.jsonPath.value = root;
  for (int64_t k = 0; k < times; ++k) {
    if (Ops().getType(&record) != 0) throw std::runtime_error("JSONZEP_GetType failed");
  }
}

// The median time of `blocks` runs of `times` GetType calls: on a shared machine, a block
// that the scheduler interrupted does not move the median.
double MedianGetTypeNs(double id, Handle root) {
  constexpr int kBlocks = 21;
  std::array<double, kBlocks> blocks{};
  for (double& block : blocks) {
    block = zepbench::NanosecondsOf([&] { GetTypeTimes(id, root, kLookups / kBlocks); });
  }
  std::nth_element(blocks.begin(), blocks.begin() + kBlocks / 2, blocks.end());
  return blocks[kBlocks / 2] * kBlocks;
}

// GetType on the document opened last of 100,000 open ones, against GetType on the only
// open document. The store is rebuilt in every iteration so that both are timed each time.
void BM_GetTypeLastOfManyVsOnly(benchmark::State& state) {
  Handle root = zepbench::TextHandle("");
  zepbench::SideBySide times;
  for (auto _ : state) {
    ReleaseAll();
    const double only = NewDocument();
    times.anchorNs += MedianGetTypeNs(only, root);
    double last = only;
    for (int64_t k = 1; k < kManyDocuments; ++k) last = NewDocument();
    const double lastNs = MedianGetTypeNs(last, root);
    times.subjectNs += lastNs;
    state.SetIterationTime(lastNs * 1e-9);
  }
  ReleaseAll();
  DisposeHandle(root);
  times.Report(state, kLookups, "last_of_100k", "only_one");
}
BENCHMARK(BM_GetTypeLastOfManyVsOnly)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// Opening N documents in a row, against opening them 1,000 at a time in a store emptied
// between batches: per document the two cost the same when opening is linear.
void BM_OpenManyVsSmallBatches(benchmark::State& state) {
  const int64_t count = state.range(0);
  zepbench::SideBySide times;
  for (auto _ : state) {
    ReleaseAll();
    const double manyNs = zepbench::NanosecondsOf([&] {
      for (int64_t k = 0; k < count; ++k) NewDocument();
    });
    times.subjectNs += manyNs;
    state.SetIterationTime(manyNs * 1e-9);
    for (int64_t batch = 0; batch < count / kSmallStore; ++batch) {
      ReleaseAll();
      times.anchorNs += zepbench::NanosecondsOf([&] {
        for (int64_t k = 0; k < kSmallStore; ++k) NewDocument();
      });
    }
  }
  ReleaseAll();
  times.Report(state, count, "in_one_store", "in_batches_of_1000");
  state.counters["seconds_for_all"] =
      times.subjectNs * 1e-9 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_OpenManyVsSmallBatches)
    ->Arg(10000)
    ->Arg(kManyDocuments)
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

void Release(double id) {
  zep::ReleaseRecord record{};
  record.jsonId.given = 1;
  record.jsonId.value = id;
  record.jsonId.word = 1;
  if (Ops().release(&record) != 0) throw std::runtime_error("JSONZEP_Release failed");
}

// Releasing N documents one by one, every other one first and then the rest, against the
// same in stores of 1,000: per document the two cost the same when releasing is linear.
double ReleaseOneByOneNs(int64_t count) {
  ReleaseAll();
  const double first = NewDocument();
  for (int64_t k = 1; k < count; ++k) NewDocument();
  return zepbench::NanosecondsOf([&] {
    for (int64_t k = 0; k < count; k += 2) Release(first + static_cast<double>(k));
    for (int64_t k = 1; k < count; k += 2) Release(first + static_cast<double>(k));
  });
}

void BM_ReleaseManyVsSmallBatches(benchmark::State& state) {
  const int64_t count = state.range(0);
  zepbench::SideBySide times;
  for (auto _ : state) {
    const double manyNs = ReleaseOneByOneNs(count);
    times.subjectNs += manyNs;
    state.SetIterationTime(manyNs * 1e-9);
    for (int64_t batch = 0; batch < count / kSmallStore; ++batch) {
      times.anchorNs += ReleaseOneByOneNs(kSmallStore);
    }
  }
  ReleaseAll();
  times.Report(state, count, "in_one_store", "in_batches_of_1000");
}
BENCHMARK(BM_ReleaseManyVsSmallBatches)
    ->Arg(kManyDocuments)
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
