// Operations side by side: the throughput of N threads calling the module's runners at once,
// as a multiple of one thread's, both measured in every iteration of the same run (one
// thread first, then N), on the wall clock. Workloads: each thread parsing (and releasing)
// its own copy of citm_catalog; each thread reading one shared document (GetValue /V and
// GetType on 7-token paths); seven readers of that document beside one writer changing it.
// The counter "speedup" is N x (one thread's time) / (N threads' time) for the same work per
// thread; run with --benchmark_repetitions for its spread. The machine's cores and the
// cores this process may use are printed in the context. On a machine whose other work
// leaves fewer than N cores free, the wall clock cannot show N threads' speedup, so the
// counter "cpu_per_work" tells what waiting and moving cache lines between cores cost: the
// working threads' CPU time for the same work at N threads over that at one thread (1 when
// threads cost each other nothing, more the more they do; spinning counts, sleeping not).
//   taskset -c 2-14 build/bench/bin/bench_threads --benchmark_repetitions=5
#include <benchmark/benchmark.h>
#include <sched.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "abi/records.h"
#include "bench_support.h"
#include "interleaved.h"
#include "thread_crew.h"

namespace {

constexpr int kMostThreads = 8;
constexpr int kParsesPerThread = 3;
// Long enough (some tens of milliseconds per run) that a thread's late start on a busy
// machine does not decide the time.
constexpr int kReadsPerThread = 20000;

struct Runners {
  zephost::RunnerFunction parse = zepbench::RunnerOf("JSONZEP_Parse");
  zephost::RunnerFunction release = zepbench::RunnerOf("JSONZEP_Release");
  zephost::RunnerFunction getType = zepbench::RunnerOf("JSONZEP_GetType");
  zephost::RunnerFunction getValue = zepbench::RunnerOf("JSONZEP_GetValue");
  zephost::RunnerFunction addValue = zepbench::RunnerOf("JSONZEP_AddValue");
};

const Runners& Ops() {
  static const Runners runners;
  return runners;
}

void Check(int32_t result, const char* what) {
  if (result != 0) throw std::runtime_error(std::string(what) + " failed");
}

zep::NumberParam Number(double x) { return {1, x, 1}; }

// The stand-in host keeps every variable in one table behind one mutex, which every output
// of every thread passes. With this on, the host's answer to setting a numeric variable is
// given on the calling thread instead, into a value of the thread's own (as a host whose
// procedures' variables belong to their thread would), and every other request still goes
// to the stand-in host. The benchmarks run both ways, so that the module's own scaling is
// seen apart from the stand-in host's.
std::atomic<bool> gOutputsPerThread{false};
thread_local double tNumericOutput = 0;

// Either way the thread's latest numeric output is kept in tNumericOutput, so that a thread
// knows the id of the document it parsed.
void Intercept(void* block) {
  auto* bytes = static_cast<unsigned char*>(block);
  int32_t code = 0;
  std::memcpy(&code, bytes + 12, sizeof code);
  if (code == 188) {
    const unsigned char* args = nullptr;
    std::memcpy(&args, bytes + 20, sizeof args);
    uint64_t valueSlot = 0;
    std::memcpy(&valueSlot, args + 8, sizeof valueSlot);
    std::memcpy(&tNumericOutput, reinterpret_cast<const void*>(valueSlot),  // NOLINT
                sizeof tNumericOutput);
    if (gOutputsPerThread) {
      const int64_t ok = 0;
      std::memcpy(bytes + 60, &ok, sizeof ok);
      return;
    }
  }
  zephost::Host::CallbackEntry(block);
}

const bool kIntercepting = [] {
  zepbench::BenchHost().InterposeCallback(&Intercept);
  return true;
}();

zepbench::ThreadCrew& Pool() { return zepbench::CrewOf(kMostThreads); }

double RunTogether(int threads, const zepbench::ThreadCrew::Work& work,
                   const zepbench::ThreadCrew::Beside& beside = {}) {
  return Pool().Run(threads, work, beside);
}

// Wall-clock and CPU totals of the one-thread and N-thread runs of a benchmark.
struct Totals {
  double oneSeconds = 0;
  double manySeconds = 0;
  double oneCpu = 0;
  double manyCpu = 0;

  void Report(benchmark::State& state, int threads) const {
    const auto n = static_cast<double>(state.iterations());
    state.counters["speedup"] = threads * oneSeconds / manySeconds;
    state.counters["cpu_per_work"] = manyCpu / (threads * oneCpu);
    state.counters["one_thread_ms"] = 1e3 * oneSeconds / n;
    state.counters["n_threads_ms"] = 1e3 * manySeconds / n;
  }
};

// One thread's time and N threads' time, by turns in every iteration. The second argument
// of each benchmark says whether outputs stay on their thread (1) or go to the stand-in host.
void ReportSpeedup(benchmark::State& state, int threads, const std::function<double(int)>& run) {
  gOutputsPerThread = state.range(1) != 0;
  Totals totals;
  for (auto _ : state) {
    totals.oneSeconds += run(1);
    totals.oneCpu += Pool().WorkNanoseconds();
    totals.manySeconds += run(threads);
    totals.manyCpu += Pool().WorkNanoseconds();
  }
  totals.Report(state, threads);
}

// ---- Each thread parses its own copy ----

std::vector<Handle>& CitmCopies() {
  static std::vector<Handle> copies = [] {
    const std::string text = zepbench::ReadCorpus("citm_catalog.json");
    std::vector<Handle> handles;
    handles.reserve(kMostThreads);
    for (int t = 0; t < kMostThreads; ++t) handles.push_back(zepbench::TextHandle(text));
    return handles;
  }();
  return copies;
}

void Release(double id) {
  zep::ReleaseRecord release{};
  release.jsonId = Number(id);
  Check(Ops().release(&release), "JSONZEP_Release");
}

// Parse, then release, as a procedure that works through files one at a time does.
void ParseOwnCopies(int t) {
  for (int k = 0; k < kParsesPerThread; ++k) {
    zep::ParseRecord parse{};
    parse.jsonStr = {1, CitmCopies()[static_cast<std::size_t>(t)], 0};
    Check(Ops().parse(&parse), "JSONZEP_Parse");
    Release(tNumericOutput);
  }
}

void BM_ParseOwnDocument(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  CitmCopies();
  ReportSpeedup(state, threads, [](int n) { return RunTogether(n, ParseOwnCopies); });
}

// ---- Readers of one shared document ----

// Made before the first benchmark that reads it sets gOutputsPerThread.
double SharedDocument() {
  static const double id = [] {
    gOutputsPerThread = false;
    return zepbench::ParseThroughModule(zepbench::ReadCorpus("citm_catalog.json"));
  }();
  return id;
}

// Seven tokens, a different performance for each thread.
std::vector<Handle>& ReadPaths() {
  static std::vector<Handle> paths = [] {
    std::vector<Handle> handles;
    handles.reserve(kMostThreads);
    for (int t = 0; t < kMostThreads; ++t) {
      handles.push_back(zepbench::TextHandle("/performances/" + std::to_string(t) +
                                             "/seatCategories/0/areas/0/areaId"));
    }
    return handles;
  }();
  return paths;
}

void ReadShared(int t) {
  const Handle path = ReadPaths()[static_cast<std::size_t>(t)];
  zep::GetValueRecord value{};
  value.v.given = 1;
  value.jsonId = Number(SharedDocument());
  value.jsonPath = {1, path, 0};
  zep::PathRecord type{};
  type.jsonId = Number(SharedDocument());
  type.jsonPath = {1, path, 0};
  for (int k = 0; k < kReadsPerThread; ++k) {
    Check(Ops().getValue(&value), "JSONZEP_GetValue");
    Check(Ops().getType(&type), "JSONZEP_GetType");
  }
}

void BM_ReadSharedDocument(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  ReadPaths();
  SharedDocument();
  ReportSpeedup(state, threads, [](int n) { return RunTogether(n, ReadShared); });
}

// ---- Seven readers beside one writer of the same document ----

// Until `done`, or `most` calls when given.
void WriteShared(const std::atomic<bool>& done, int* written = nullptr, int most = 0) {
  static const Handle path = zepbench::TextHandle("/performances/0/written");
  zep::AddValueRecord add{};
  add.o.given = 1;
  add.jsonId = Number(SharedDocument());
  add.jsonPath = {1, path, 0};
  for (int k = 0; !done && (most == 0 || k < most); ++k) {
    add.num = Number(k);
    Check(Ops().addValue(&add), "JSONZEP_AddValue");
    if (written != nullptr) ++*written;
  }
}

// One reader alone against seven beside a writer that changes the document all along; and,
// by turns in every iteration, the seven readers without the writer and the writer without
// the readers, so that each side's pace beside the other is read against its own alone:
// readers_kept is the seven readers' reads per ms beside the writer over theirs alone,
// writer_kept the writer's changes per ms beside the readers over its own alone.
void BM_ReadersBesideAWriter(benchmark::State& state) {
  constexpr int kReaders = kMostThreads - 1;
  ReadPaths();
  SharedDocument();
  gOutputsPerThread = state.range(0) != 0;
  Totals totals;
  int writes = 0;
  double readersAloneSeconds = 0;
  double writerAloneSeconds = 0;
  int writesAlone = 0;
  for (auto _ : state) {
    totals.oneSeconds += RunTogether(1, ReadShared);
    totals.oneCpu += Pool().WorkNanoseconds();
    totals.manySeconds +=
        RunTogether(kReaders, ReadShared,
                    [&writes](const std::atomic<bool>& done) { WriteShared(done, &writes); });
    totals.manyCpu += Pool().WorkNanoseconds();
    readersAloneSeconds += RunTogether(kReaders, ReadShared);
    writerAloneSeconds += RunTogether(1, [&writesAlone](int /*thread*/) {
      const std::atomic<bool> never{false};
      WriteShared(never, &writesAlone, kReadsPerThread);
    });
  }
  totals.Report(state, kReaders);
  // The writer gets its turns too: its changes per millisecond beside the readers.
  const double writesPerMs = writes / (1e3 * totals.manySeconds);
  const double writesAlonePerMs = writesAlone / (1e3 * writerAloneSeconds);
  state.counters["writes_per_ms"] = writesPerMs;
  state.counters["writes_alone_per_ms"] = writesAlonePerMs;
  state.counters["writer_kept"] = writesPerMs / writesAlonePerMs;
  state.counters["readers_kept"] = readersAloneSeconds / totals.manySeconds;
}

// ---- One thread: what each operation costs with no other thread about ----

// Nanoseconds of this thread's CPU per call of `op`, over `times` calls.
template <typename Op>
double NanosecondsPerCall(int times, Op&& op) {
  const double start = zepbench::ThreadNanoseconds();
  for (int k = 0; k < times; ++k) op();
  return (zepbench::ThreadNanoseconds() - start) / times;
}

// For comparing builds: run this process and that of the other build by turns.
void BM_OneThread(benchmark::State& state) {
  gOutputsPerThread = false;
  ReadPaths();
  SharedDocument();
  static const zephost::RunnerFunction fresh = zepbench::RunnerOf("JSONZEP_New");
  double reads = 0;
  double writes = 0;
  double newReleases = 0;
  for (auto _ : state) {
    reads += NanosecondsPerCall(1, [] { ReadShared(0); }) / (2 * kReadsPerThread);
    std::atomic<bool> stop{false};
    int written = 0;
    writes += NanosecondsPerCall(1, [&] { WriteShared(stop, &written, kReadsPerThread); }) /
              kReadsPerThread;
    newReleases += NanosecondsPerCall(kReadsPerThread, [] {
      zep::NewRecord record{};
      Check(fresh(&record), "JSONZEP_New");
      Release(*zepbench::BenchHost().GetNumber("V_Value"));
    });
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["read_ns"] = reads / n;
  state.counters["write_ns"] = writes / n;
  state.counters["new_release_ns"] = newReleases / n;
}

// ---- What the machine itself gives: independent arithmetic, nothing shared ----
// On a virtual machine N threads of work that share nothing need not reach N times one
// thread (its cores are shared with other guests, clock rates fall as more cores run). This
// run is the ceiling to read the others against: a workload's speedup over this one's at the
// same N is what the module's own sharing costs.
void IndependentArithmetic(int /*thread*/) {
  uint64_t x = 1;
  for (int i = 0; i < 20'000'000; ++i) x = x * 6364136223846793005ULL + 1442695040888963407ULL;
  benchmark::DoNotOptimize(x);
}

// One thread's time against N threads', by turns, for work that shares nothing.
void ReportCeiling(benchmark::State& state, void (*work)(int)) {
  const int threads = static_cast<int>(state.range(0));
  Totals totals;
  for (auto _ : state) {
    totals.oneSeconds += RunTogether(1, work);
    totals.oneCpu += Pool().WorkNanoseconds();
    totals.manySeconds += RunTogether(threads, work);
    totals.manyCpu += Pool().WorkNanoseconds();
  }
  totals.Report(state, threads);
}

void BM_MachineCeiling(benchmark::State& state) { ReportCeiling(state, IndependentArithmetic); }

// The same for work that goes through memory as a parse does: each thread writes and reads
// back a buffer of its own about the size of a parsed citm_catalog and its text (8 MiB),
// sharing nothing but the machine's caches and memory bandwidth, which independent
// arithmetic does not use.
constexpr std::size_t kStreamedBytes = std::size_t{8} << 20;

std::vector<std::vector<uint64_t>>& StreamBuffers() {
  static std::vector<std::vector<uint64_t>> buffers(
      kMostThreads, std::vector<uint64_t>(kStreamedBytes / sizeof(uint64_t)));
  return buffers;
}

void IndependentMemoryWork(int thread) {
  std::vector<uint64_t>& buffer = StreamBuffers()[static_cast<std::size_t>(thread)];
  uint64_t sum = 0;
  for (int pass = 0; pass < 20; ++pass) {
    for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] = i * 2654435761U + sum;
    for (const uint64_t word : buffer) sum += word;
  }
  benchmark::DoNotOptimize(sum);
}

void BM_MachineMemoryCeiling(benchmark::State& state) {
  StreamBuffers();
  ReportCeiling(state, IndependentMemoryWork);
}

int UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 0;
  return CPU_COUNT(&set);
}

const bool kContext = [] {
  benchmark::AddCustomContext("machine_cores", std::to_string(std::thread::hardware_concurrency()));
  benchmark::AddCustomContext("usable_cores", std::to_string(UsableCores()));
  return true;
}();

}  // namespace

namespace {
void AtTwoFourAndEightThreads(benchmark::internal::Benchmark* b) {
  b->ArgName("threads")->Arg(2)->Arg(4)->Arg(8)->Iterations(6)->UseRealTime();
}
}  // namespace

BENCHMARK(BM_MachineCeiling)->Apply(AtTwoFourAndEightThreads);
BENCHMARK(BM_MachineMemoryCeiling)->Apply(AtTwoFourAndEightThreads);
BENCHMARK(BM_ParseOwnDocument)
    ->ArgsProduct({{2, 4, 8}, {0, 1}})
    ->ArgNames({"threads", "own_outputs"})
    ->Iterations(4)
    ->UseRealTime();
BENCHMARK(BM_ReadSharedDocument)
    ->ArgsProduct({{2, 4, 8}, {0, 1}})
    ->ArgNames({"threads", "own_outputs"})
    ->Iterations(6)
    ->UseRealTime();
BENCHMARK(BM_OneThread)->Iterations(20);
BENCHMARK(BM_ReadersBesideAWriter)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("own_outputs")
    ->Iterations(6)
    ->UseRealTime();

BENCHMARK_MAIN();
