// Threads that far outnumber the cores, each changing a member of its own in one shared
// document (JSONZEP_AddValue /O, nothing else), in record mode (the document's lock) and in
// legacy mode (one lock around every operation) by turns in every iteration of one process:
// the longest single AddValue, and how evenly the threads got their turns. Run pinned to two
// CPUs, with repetitions for the spread:
//   taskset -c 0,1 build/bench/bin/bench_fairness --benchmark_filter=^BM_ --benchmark_repetitions=3
// Counters, per mode (record_, legacy_): longest_ms, the longest single call; calls_per_ms,
// all threads' calls per millisecond; fewest and most, the calls of the thread that made
// the fewest and of the one that made the most. longest_vs_legacy is record's longest call
// over legacy's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <latch>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "abi/host_abi.h"
#include "abi/records.h"
#include "store/lock/lock_settings.h"
#include "zephost.h"

namespace {

using Clock = std::chrono::steady_clock;

struct ModeResult {
  double longestMs = 0;
  double callsPerMs = 0;
  int64_t fewest = 0;
  int64_t most = 0;
};

zephost::RunnerFunction RunnerOf(const zephost::Host& host, const std::string& name) {
  for (const auto& op : host.Operations()) {
    if (op.templateText.rfind(name + " ", 0) == 0) return op.runner;
  }
  throw std::runtime_error("operation not registered: " + name);
}

Handle TextHandle(const std::string& text) {
  Handle h = NewHandle(static_cast<int64_t>(text.size()));
  if (h == nullptr) throw std::runtime_error("NewHandle failed");
  std::copy(text.begin(), text.end(), *h);
  return h;
}

struct Writer {
  Handle path = nullptr;
  int64_t calls = 0;
  Clock::duration longest{};
};

// One thread's part: AddValue /O of its own member until told to stop.
void WriteOwnMember(zephost::RunnerFunction addValue, double id, Writer& writer, std::latch& ready,
                    const std::shared_future<void>& go, const std::atomic<bool>& stop) {
  zep::AddValueRecord add{};
  add.o.given = 1;
  add.jsonId = {1, id, 1};
  add.jsonPath = {1, writer.path, 0};
  ready.count_down();
  go.wait();
  while (!stop.load(std::memory_order_relaxed)) {
    add.num = {1, static_cast<double>(writer.calls), 1};
    const auto start = Clock::now();
    if (addValue(&add) != 0) throw std::runtime_error("JSONZEP_AddValue failed");
    writer.longest = std::max(writer.longest, Clock::now() - start);
    ++writer.calls;
  }
}

// A host of its own for the mode (one host at a time), `threads` writers for `seconds`.
ModeResult RunMode(bool records, int threads, double seconds) {
  zephost::HostSettings settings;
  settings.acceptRecords = records;
  auto host = std::make_unique<zephost::Host>(settings);
  host->AttachModule(&ZEPMain);
  if (host->RecordMode() != records) throw std::runtime_error("mode not as asked");
  if (host->Run("JSONZEP_Parse \"{}\"") != 0) throw std::runtime_error("parse failed");
  const double id = *host->GetNumber("V_Value");
  const zephost::RunnerFunction addValue = RunnerOf(*host, "JSONZEP_AddValue");

  std::vector<Writer> writers(static_cast<std::size_t>(threads));
  for (int t = 0; t < threads; ++t) writers[t].path = TextHandle("/w" + std::to_string(t));
  std::latch ready(threads);
  std::promise<void> start;
  const std::shared_future<void> go = start.get_future().share();
  std::atomic<bool> stop{false};
  std::vector<std::thread> pool;
  pool.reserve(writers.size());
  for (Writer& writer : writers) {
    pool.emplace_back([&, addValue, id] { WriteOwnMember(addValue, id, writer, ready, go, stop); });
  }
  ready.wait();
  const auto began = Clock::now();
  start.set_value();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  stop = true;
  for (auto& thread : pool) thread.join();
  const double elapsedMs = std::chrono::duration<double, std::milli>(Clock::now() - began).count();

  ModeResult result;
  result.fewest = writers[0].calls;
  int64_t calls = 0;
  for (const Writer& writer : writers) {
    result.longestMs = std::max(result.longestMs,
                                std::chrono::duration<double, std::milli>(writer.longest).count());
    result.fewest = std::min(result.fewest, writer.calls);
    result.most = std::max(result.most, writer.calls);
    calls += writer.calls;
    DisposeHandle(writer.path);
  }
  result.callsPerMs = static_cast<double>(calls) / elapsedMs;
  if (host->Run("JSONZEP_Release /A") != 0) throw std::runtime_error("release failed");
  return result;
}

void Report(benchmark::State& state, const std::string& prefix, const ModeResult& r) {
  state.counters[prefix + "longest_ms"] = r.longestMs;
  state.counters[prefix + "calls_per_ms"] = r.callsPerMs;
  state.counters[prefix + "fewest"] = static_cast<double>(r.fewest);
  state.counters[prefix + "most"] = static_cast<double>(r.most);
}

// Arguments: threads, seconds per mode, and the lock's fairness time in microseconds (0 for
// the lock's own), to weigh a setting against another in one run.
void BM_WritersOfOneDocument(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  const double seconds = static_cast<double>(state.range(1));
  const zep::LockSettings before = zep::LockSettings::Current();
  zep::LockSettings settings = before;
  if (state.range(2) != 0) settings.fairAfterMicroseconds = static_cast<uint32_t>(state.range(2));
  zep::LockSettings::Apply(settings);
  ModeResult record;
  ModeResult legacy;
  for (auto _ : state) {
    legacy = RunMode(false, threads, seconds);
    record = RunMode(true, threads, seconds);
  }
  zep::LockSettings::Apply(before);
  Report(state, "record_", record);
  Report(state, "legacy_", legacy);
  state.counters["longest_vs_legacy"] = record.longestMs / legacy.longestMs;
}

}  // namespace

BENCHMARK(BM_WritersOfOneDocument)
    ->Args({256, 5, 0})
    ->Args({1000, 5, 0})
    ->ArgNames({"threads", "seconds", "fair_us"})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

// The fairness time weighed: the same loads with a lock that hands itself on more and less
// often than its own setting (--benchmark_filter=Settings/; --benchmark_filter=^BM_ runs the
// lock's own setting alone).
BENCHMARK(BM_WritersOfOneDocument)
    ->Name("Settings/BM_WritersOfOneDocument")
    ->ArgsProduct({{256, 1000}, {5}, {50, 100, 500}})
    ->ArgNames({"threads", "seconds", "fair_us"})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
