// Host handles made and disposed from many threads at once. A host hands every string
// parameter to an operation in a handle of its own, made before the call and disposed after
// it, so threads reading one document pass through the host's handle table on every call.
// Each thread here reads one shared document (GetType on a 7-token path) with the path's
// handle made per call ("per_call": NewHandle, GetType, DisposeHandle) or made once before
// the loop ("made_once"); the anchor is the same work on one thread, timed by turns with the
// N-thread run in every iteration on the wall clock. The counter "speedup" is
// N x (one thread's time) / (N threads' time) for the same work per thread; the ceiling
// (independent arithmetic, nothing shared) shows what the machine gives N threads at all, and
// "per_call_of_ceiling" the per-call form's share of it. "per_call_vs_made_once" is the
// per-call form's speedup over the other's in the same process: 1 when the table costs
// threads nothing that one thread does not pay too.
//   bench/run-spread 5 2-14 build/bench/bin/bench_host_handles --benchmark_repetitions=3
#include <benchmark/benchmark.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "abi/records.h"
#include "bench_support.h"
#include "thread_crew.h"

namespace {

constexpr int kMostThreads = 8;
// Some tens of milliseconds per run, so that a thread's late start does not decide the time.
constexpr int kCallsPerThread = 40000;

zepbench::ThreadCrew& Threads() { return zepbench::CrewOf(kMostThreads); }

zep::NumberParam Number(double x) { return {1, x, 1}; }

const zephost::RunnerFunction& GetType() {
  static const zephost::RunnerFunction runner = zepbench::RunnerOf("JSONZEP_GetType");
  return runner;
}

double SharedDocument() {
  static const double id = zepbench::ParseThroughModule(zepbench::ReadCorpus("citm_catalog.json"));
  return id;
}

// Seven tokens, a different performance for each thread.
std::string PathOf(int t) {
  return "/performances/" + std::to_string(t) + "/seatCategories/0/areas/0/areaId";
}

void Check(int32_t result) {
  if (result != 0) throw std::runtime_error("JSONZEP_GetType failed");
}

void HandlePerCall(int t) {
  const std::string path = PathOf(t);
  zep::PathRecord type{};
  type.jsonId = Number(SharedDocument());
  for (int k = 0; k < kCallsPerThread; ++k) {
    Handle h = zepbench::TextHandle(path);
    type.jsonPath = {1, h, 0};
    Check(GetType()(&type));
    DisposeHandle(h);
  }
}

void HandleMadeOnce(int t) {
  Handle h = zepbench::TextHandle(PathOf(t));
  zep::PathRecord type{};
  type.jsonId = Number(SharedDocument());
  type.jsonPath = {1, h, 0};
  for (int k = 0; k < kCallsPerThread; ++k) Check(GetType()(&type));
  DisposeHandle(h);
}

void IndependentArithmetic(int /*thread*/) {
  uint64_t x = 1;
  for (int i = 0; i < 20'000'000; ++i) x = x * 6364136223846793005ULL + 1442695040888963407ULL;
  benchmark::DoNotOptimize(x);
}

// One thread's time and N threads' time, by turns in every iteration, for each work.
void BM_ReadersOfOneDocument(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  SharedDocument();
  struct Sides {
    void (*work)(int thread);
    double one = 0;
    double many = 0;
    double oneCpu = 0;
    double manyCpu = 0;
  };
  Sides sides[] = {{HandlePerCall}, {HandleMadeOnce}, {IndependentArithmetic}};
  for (auto _ : state) {
    for (Sides& side : sides) {
      side.one += Threads().Run(1, side.work);
      side.oneCpu += Threads().WorkNanoseconds();
      side.many += Threads().Run(threads, side.work);
      side.manyCpu += Threads().WorkNanoseconds();
    }
  }
  const auto speedup = [threads](const Sides& s) { return threads * s.one / s.many; };
  state.counters["per_call"] = speedup(sides[0]);
  state.counters["made_once"] = speedup(sides[1]);
  state.counters["ceiling"] = speedup(sides[2]);
  state.counters["per_call_vs_made_once"] = speedup(sides[0]) / speedup(sides[1]);
  state.counters["per_call_of_ceiling"] = speedup(sides[0]) / speedup(sides[2]);
  // On a machine whose other work leaves fewer than N cores free the wall clock cannot show
  // N threads' speedup: the threads' CPU time for the same work at N threads over that at
  // one thread tells what they cost each other (1 for nothing; spinning and the system calls
  // of a contended lock count, sleeping not).
  state.counters["per_call_cpu_per_work"] = sides[0].manyCpu / (threads * sides[0].oneCpu);
  state.counters["made_once_cpu_per_work"] = sides[1].manyCpu / (threads * sides[1].oneCpu);
  const auto n = static_cast<double>(state.iterations());
  state.counters["per_call_one_thread_ms"] = 1e3 * sides[0].one / n;
  state.counters["made_once_one_thread_ms"] = 1e3 * sides[1].one / n;
  if (zepbench::BenchHost().LiveHandles() != 0) state.SkipWithError("handles left alive");
}

}  // namespace

BENCHMARK(BM_ReadersOfOneDocument)
    ->ArgName("threads")
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Iterations(5)
    ->UseRealTime();

BENCHMARK_MAIN();
