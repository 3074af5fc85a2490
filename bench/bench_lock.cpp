// The document lock on its own beside std::shared_mutex, both run by turns in every iteration
// of one process, so that the machine's load falls on both alike:
//   - Uncontended: a shared and an exclusive hold taken and given back on one thread (the
//     thread's CPU clock; ns per hold, and ours over the standard one's).
//   - EightReaders: eight threads taking shared holds around a short read of shared data:
//     reads per microsecond, ours over the standard one's.
//   - WriterAmongReaders: one writer and seven readers for a fixed time, and each side alone
//     for the same time: the share of its pace alone that each side keeps beside the other.
//   - WritersOnTwoCores: 256 writers whose threads may run on two of the process's CPUs only:
//     the longest wait for the lock and the holds per millisecond.
//   taskset -c 2-14 build/bench/bin/bench_lock --benchmark_repetitions=3
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "cpu_clock.h"
#include "store/lock/document_lock.h"
#include "thread_crew.h"

namespace {

using Clock = std::chrono::steady_clock;

// The two locks behind one face.
struct OurLock {
  zep::DocumentLock lock;
  zep::DocumentLock::ReadToken LockShared() { return lock.LockShared(); }
  void UnlockShared(zep::DocumentLock::ReadToken token) { lock.UnlockShared(token); }
  void Lock() { lock.Lock(); }
  void Unlock() { lock.Unlock(); }
};

struct StandardLock {
  std::shared_mutex mutex;
  int LockShared() {
    mutex.lock_shared();
    return 0;
  }
  void UnlockShared(int /*token*/) { mutex.unlock_shared(); }
  void Lock() { mutex.lock(); }
  void Unlock() { mutex.unlock(); }
};

// What the holds guard: a few lines a read goes through, as a short read of a document does.
struct alignas(64) Guarded {
  std::array<uint64_t, 32> values{};
};

uint64_t Read(const Guarded& data) {
  uint64_t sum = 0;
  for (const uint64_t v : data.values) sum += v;
  return sum;
}

void Write(Guarded& data, uint64_t k) { data.values[k % data.values.size()] += k; }

// ---- One thread ----

template <typename LockType>
double SharedNanoseconds(LockType& lock, int holds) {
  const double start = zepbench::ThreadNanoseconds();
  for (int k = 0; k < holds; ++k) lock.UnlockShared(lock.LockShared());
  return zepbench::ThreadNanoseconds() - start;
}

template <typename LockType>
double ExclusiveNanoseconds(LockType& lock, int holds) {
  const double start = zepbench::ThreadNanoseconds();
  for (int k = 0; k < holds; ++k) {
    lock.Lock();
    lock.Unlock();
  }
  return zepbench::ThreadNanoseconds() - start;
}

void BM_Uncontended(benchmark::State& state) {
  constexpr int kHolds = 1'000'000;
  OurLock ours;
  StandardLock standard;
  double oursShared = 0;
  double standardShared = 0;
  double oursExclusive = 0;
  double standardExclusive = 0;
  for (auto _ : state) {
    oursShared += SharedNanoseconds(ours, kHolds);
    standardShared += SharedNanoseconds(standard, kHolds);
    oursExclusive += ExclusiveNanoseconds(ours, kHolds);
    standardExclusive += ExclusiveNanoseconds(standard, kHolds);
  }
  const double holds = static_cast<double>(state.iterations()) * kHolds;
  state.counters["ours_shared_ns"] = oursShared / holds;
  state.counters["std_shared_ns"] = standardShared / holds;
  state.counters["shared_ratio"] = oursShared / standardShared;
  state.counters["ours_exclusive_ns"] = oursExclusive / holds;
  state.counters["std_exclusive_ns"] = standardExclusive / holds;
  state.counters["exclusive_ratio"] = oursExclusive / standardExclusive;
  state.counters["ours_bytes"] = sizeof(zep::DocumentLock);
  state.counters["std_bytes"] = sizeof(std::shared_mutex);
}

// ---- Threads for a fixed time ----

struct SideCounts {
  std::atomic<int64_t> reads{0};
  std::atomic<int64_t> writes{0};
};

// The most threads a run uses.
constexpr int kThreads = 8;

// Runs work(t, stop) on threads 0 .. count-1 until `ms` milliseconds have passed.
void RunFor(int count, int ms, const std::function<void(int, const std::atomic<bool>&)>& work) {
  std::atomic<bool> stop{false};
  zepbench::CrewOf(kThreads).Run(
      count, [&](int t) { work(t, stop); },
      [&](const std::atomic<bool>& /*done*/) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        stop = true;
      });
}

// `readers` readers and `writers` writers for `ms` milliseconds; counts what each side did.
template <typename LockType>
void RunSides(LockType& lock, Guarded& data, int readers, int writers, int ms, SideCounts& counts) {
  RunFor(readers + writers, ms, [&](int t, const std::atomic<bool>& stop) {
    int64_t done = 0;
    if (t < readers) {
      uint64_t sum = 0;
      while (!stop.load(std::memory_order_relaxed)) {
        const auto token = lock.LockShared();
        sum += Read(data);
        lock.UnlockShared(token);
        ++done;
      }
      benchmark::DoNotOptimize(sum);
      counts.reads += done;
      return;
    }
    while (!stop.load(std::memory_order_relaxed)) {
      lock.Lock();
      Write(data, static_cast<uint64_t>(done));
      lock.Unlock();
      ++done;
    }
    counts.writes += done;
  });
}

template <typename LockType>
double ReadsPerMicrosecond(int readers, int ms) {
  LockType lock;
  Guarded data;
  SideCounts counts;
  RunSides(lock, data, readers, 0, ms, counts);
  return static_cast<double>(counts.reads) / (1e3 * ms);
}

void BM_EightReaders(benchmark::State& state) {
  constexpr int kMs = 100;
  double ours = 0;
  double standard = 0;
  for (auto _ : state) {
    ours += ReadsPerMicrosecond<OurLock>(8, kMs);
    standard += ReadsPerMicrosecond<StandardLock>(8, kMs);
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["ours_reads_per_us"] = ours / n;
  state.counters["std_reads_per_us"] = standard / n;
  state.counters["ratio"] = ours / standard;
}

struct Kept {
  double readers = 0;
  double writer = 0;
  double writesPerMs = 0;
};

// The seven readers alone, the writer alone, and both together, each for `ms`.
template <typename LockType>
Kept KeptBesideEachOther(int ms) {
  LockType lock;
  Guarded data;
  SideCounts alone;
  RunSides(lock, data, 7, 0, ms, alone);
  RunSides(lock, data, 0, 1, ms, alone);
  SideCounts together;
  RunSides(lock, data, 7, 1, ms, together);
  return {static_cast<double>(together.reads) / static_cast<double>(alone.reads),
          static_cast<double>(together.writes) / static_cast<double>(alone.writes),
          static_cast<double>(together.writes) / ms};
}

void BM_WriterAmongReaders(benchmark::State& state) {
  constexpr int kMs = 100;
  Kept ours;
  Kept standard;
  for (auto _ : state) {
    const Kept o = KeptBesideEachOther<OurLock>(kMs);
    const Kept s = KeptBesideEachOther<StandardLock>(kMs);
    ours = {ours.readers + o.readers, ours.writer + o.writer, ours.writesPerMs + o.writesPerMs};
    standard = {standard.readers + s.readers, standard.writer + s.writer,
                standard.writesPerMs + s.writesPerMs};
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["ours_readers_kept"] = ours.readers / n;
  state.counters["ours_writer_kept"] = ours.writer / n;
  state.counters["ours_writes_per_ms"] = ours.writesPerMs / n;
  state.counters["std_readers_kept"] = standard.readers / n;
  state.counters["std_writer_kept"] = standard.writer / n;
  state.counters["std_writes_per_ms"] = standard.writesPerMs / n;
}

// ---- More writers than cores ----

// The first two CPUs this process may use.
cpu_set_t TwoCpus() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  sched_getaffinity(0, sizeof allowed, &allowed);
  cpu_set_t two;
  CPU_ZERO(&two);
  int taken = 0;
  for (int cpu = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu) {
    if (CPU_ISSET(cpu, &allowed)) {
      CPU_SET(cpu, &two);
      ++taken;
    }
  }
  return two;
}

struct Oversubscribed {
  double longestMs = 0;
  double holdsPerMs = 0;
};

template <typename LockType>
Oversubscribed WritersOnTwoCpus(int writers, int ms) {
  LockType lock;
  Guarded data;
  const cpu_set_t two = TwoCpus();
  std::atomic<bool> stop{false};
  std::atomic<int> ready{0};
  std::atomic<int64_t> holds{0};
  std::atomic<int64_t> longestNs{0};
  std::vector<std::thread> threads;
  threads.reserve(static_cast<std::size_t>(writers));
  for (int t = 0; t < writers; ++t) {
    threads.emplace_back([&] {
      pthread_setaffinity_np(pthread_self(), sizeof two, &two);
      ready++;
      while (ready < writers) std::this_thread::yield();
      int64_t mine = 0;
      Clock::duration longest{};
      while (!stop.load(std::memory_order_relaxed)) {
        const auto start = Clock::now();
        lock.Lock();
        longest = std::max(longest, Clock::now() - start);
        Write(data, static_cast<uint64_t>(mine));
        lock.Unlock();
        ++mine;
      }
      holds += mine;
      const int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(longest).count();
      int64_t seen = longestNs.load();
      while (ns > seen && !longestNs.compare_exchange_weak(seen, ns)) {
      }
    });
  }
  while (ready < writers) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  stop = true;
  for (auto& thread : threads) thread.join();
  return {static_cast<double>(longestNs) / 1e6, static_cast<double>(holds) / ms};
}

void BM_WritersOnTwoCores(benchmark::State& state) {
  constexpr int kWriters = 256;
  constexpr int kMs = 2000;
  Oversubscribed ours;
  Oversubscribed standard;
  for (auto _ : state) {
    const Oversubscribed o = WritersOnTwoCpus<OurLock>(kWriters, kMs);
    const Oversubscribed s = WritersOnTwoCpus<StandardLock>(kWriters, kMs);
    ours = {std::max(ours.longestMs, o.longestMs), ours.holdsPerMs + o.holdsPerMs};
    standard = {std::max(standard.longestMs, s.longestMs), standard.holdsPerMs + s.holdsPerMs};
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["ours_longest_ms"] = ours.longestMs;
  state.counters["std_longest_ms"] = standard.longestMs;
  state.counters["ours_holds_per_ms"] = ours.holdsPerMs / n;
  state.counters["std_holds_per_ms"] = standard.holdsPerMs / n;
}

}  // namespace

BENCHMARK(BM_Uncontended)->Iterations(10);
BENCHMARK(BM_EightReaders)->Iterations(5)->UseRealTime();
BENCHMARK(BM_WriterAmongReaders)->Iterations(5)->UseRealTime();
BENCHMARK(BM_WritersOnTwoCores)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
