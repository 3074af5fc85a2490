// A document whose one member is replaced over and over must not grow beyond what it holds.
// Each loop replaces (or, for the array, appends to) one member of a stored document through
// JSONZEP_AddValue, as a procedure would: a million strings of varying length, a million
// small objects, 100,000 copies of a subtree of about a thousand values (both by /JOIN from
// documents made beforehand), a million numbers appended to an array; the document also holds
// twitter.json, so that it has the size of a real one. Afterwards the document is dumped and
// parsed again, and the counters set what the churned document holds against what that fresh
// copy holds:
//   held_x_live       heap in use the churned document adds / heap the fresh copy adds
//   held_rss_x_live   resident size the churned document adds / heap the fresh copy adds
//   churn_rss_MiB     what the resident size grew by during the loop alone (the parse of the
//                     document leaves freed memory of its own behind, which the loop reuses)
// and both sizes in MiB. "SizeSweep" is a document of 1,000 texts, each replaced in its turn
// by one a quarter longer, from 20 bytes to 60 KB, then a quarter shorter back to 20 bytes:
//   document_MiB      what the document's memory holds from the heap (its arena's own count)
//   held_MiB          heap in use the document adds, and released_MiB what its Release frees
//   kept_MiB          the heap blocks kept for the next documents (json/memory/spare_blocks.h)
//   live_MiB          heap a fresh copy of the document adds
// Each loop runs in a child process of its own (process_memory.h):
//   taskset -c 9 build/bench/bin/bench_churn
// "ChangeSpeed" times the steps of a loop by turns with JSONZEP_GetType of the member they
// change, a reading operation, on the thread's CPU clock (interleaved.h): "ratio" is a step
// against a read, which compares builds run one after the other on a shared machine.
// "ChangeSteps" runs a loop's step a fixed number of times, for counting instructions, which do
// not depend on where the code lies: the count of /30000 less that of /10000, over 20,000,
//   valgrind --tool=callgrind --callgrind-out-file=/dev/null
//     build/bench/bin/bench_churn --benchmark_filter=ChangeSteps/Strings/30000
#include <benchmark/benchmark.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "abi/records.h"
#include "bench_support.h"
#include "interleaved.h"
#include "json/memory/spare_blocks.h"
#include "parse_release_sides.h"
#include "process_memory.h"
#include "store/document_store.h"

namespace {

constexpr int64_t kReplacements = 1000000;
// A copy of the subtree takes some 60 microseconds: a tenth of the steps, a few seconds.
constexpr int64_t kSubtreeReplacements = 100000;
// A loop stops early, with fewer steps in its counter, once the process has grown this much.
constexpr double kGrowthLimitBytes = 2.0 * (1 << 30);

// The value that goes in at step k of a loop.
enum class Churn { kStrings, kSmallObjects, kSubtreeCopies, kAppends };

struct ChurnInputs {
  std::vector<Handle> strings;
  double smallObject = 0;
  double subtree = 0;
  Handle path = nullptr;
  std::string documentText;
};

// A subtree of a few hundred values of every kind, about 15 kB of text.
std::string SubtreeText() {
  std::string text = "{";
  for (int k = 0; k < 120; ++k) {
    if (k > 0) text += ",";
    text += "\"member" + std::to_string(k) + "\":{\"n\":" + std::to_string(k * 0.5) +
            ",\"s\":\"text of member " + std::to_string(k) + "\",\"v\":[1,2," + std::to_string(k) +
            "]}";
  }
  return text + "}";
}

void AddValue(zep::AddValueRecord& record) {
  static const auto addValue = zepbench::RunnerOf("JSONZEP_AddValue");
  if (addValue(&record) != 0) throw std::runtime_error("JSONZEP_AddValue failed");
}

// One step of a loop: the record of JSONZEP_AddValue for the value of step k.
void Step(Churn churn, const ChurnInputs& in, double id, int64_t k) {
  zep::AddValueRecord record{};
  record.jsonId.given = 1;
  record.jsonId.value = id;
  record.jsonPath.given = 1;
  record.jsonPath.value = in.path;
  record.o.given = churn == Churn::kAppends ? 0 : 1;
  switch (churn) {
    case Churn::kStrings:
      record.text.given = 1;
      record.text.value = in.strings[static_cast<std::size_t>(k) % in.strings.size()];
      break;
    case Churn::kSmallObjects:
      record.join.given = 1;
      record.join.value = in.smallObject;
      break;
    case Churn::kSubtreeCopies:
      record.join.given = 1;
      record.join.value = in.subtree;
      break;
    case Churn::kAppends:
      record.num.given = 1;
      record.num.value = static_cast<double>(k);
      break;
  }
  AddValue(record);
}

const char* PathOf(Churn churn) {
  switch (churn) {
    case Churn::kStrings:
      return "/s";
    case Churn::kSmallObjects:
      return "/o";
    case Churn::kSubtreeCopies:
      return "/big";
    case Churn::kAppends:
      return "/arr";
  }
  return "";
}

struct ChurnResult {
  double steps = 0;
  double heldHeap = 0;
  double heldResident = 0;
  double churnResident = 0;
  double liveHeap = 0;
};

std::string DumpCompact(double id) {
  static const auto dump = zepbench::RunnerOf("JSONZEP_Dump");
  zep::DumpRecord record{};
  record.jsonId.given = 1;
  record.jsonId.value = id;
  record.ind.given = 1;
  record.ind.value = -1;
  if (dump(&record) != 0) throw std::runtime_error("JSONZEP_Dump failed");
  std::string text = *zepbench::BenchHost().GetString("S_Value");
  zepbench::BenchHost().SetString("S_Value", "");
  return text;
}

ChurnResult ChurnInChild(Churn churn, const ChurnInputs& in, int64_t steps) {
  malloc_trim(0);
  ChurnResult result;
  const double heap = zepbench::HeapBytes();
  const double resident = zepbench::ResidentBytes();
  const double id = zepbench::ParseThroughModule(in.documentText);
  const double parsedResident = zepbench::ResidentBytes();
  int64_t done = 0;
  for (; done < steps; ++done) {
    Step(churn, in, id, done);
    // A document that grows without bound would take the shared machine's memory with it.
    if (done % 4096 == 0 && zepbench::ResidentBytes() - resident > kGrowthLimitBytes) break;
  }
  result.steps = static_cast<double>(done);
  result.heldHeap = zepbench::HeapBytes() - heap;
  result.heldResident = zepbench::ResidentBytes() - resident;
  result.churnResident = zepbench::ResidentBytes() - parsedResident;
  Handle text = zepbench::TextHandle(DumpCompact(id));
  const double before = zepbench::HeapBytes();
  zepbench::ParseThroughModule(zepbench::RunnerOf("JSONZEP_Parse"), text);
  result.liveHeap = zepbench::HeapBytes() - before;
  return result;
}

// What a churn changes its member to, and the document it churns in: the member churns
// beside a real document, whose size the ratios are measured against.
ChurnInputs InputsOf(Churn churn) {
  ChurnInputs in;
  for (std::size_t length : {0, 5, 17, 40, 100, 300, 1000}) {
    in.strings.push_back(zepbench::TextHandle(std::string(length, 'x')));
  }
  in.smallObject =
      zepbench::ParseThroughModule(R"({"id":12,"name":"sample","ok":true,"tags":["a","b"]})");
  in.subtree = zepbench::ParseThroughModule(SubtreeText());
  in.path = zepbench::TextHandle(PathOf(churn));
  in.documentText = R"({"arr":[],"big":null,"o":null,"s":"","body":)" +
                    zepbench::ReadCorpus("twitter.json") + "}";
  return in;
}

void BM_Churn(benchmark::State& state, Churn churn, int64_t steps) {
  ChurnInputs in = InputsOf(churn);
  ChurnResult r;
  for (auto _ : state) {
    r = zepbench::InChild<ChurnResult>([&] { return ChurnInChild(churn, in, steps); });
  }
  for (Handle h : in.strings) DisposeHandle(h);
  DisposeHandle(in.path);
  const auto release = zepbench::RunnerOf("JSONZEP_Release");
  zepbench::ReleaseThroughModule(release, in.smallObject);
  zepbench::ReleaseThroughModule(release, in.subtree);
  state.counters["held_MiB"] = r.heldHeap / (1 << 20);
  state.counters["held_rss_MiB"] = r.heldResident / (1 << 20);
  state.counters["churn_rss_MiB"] = r.churnResident / (1 << 20);
  state.counters["live_MiB"] = r.liveHeap / (1 << 20);
  state.counters["held_x_live"] = r.heldHeap / r.liveHeap;
  state.counters["held_rss_x_live"] = r.heldResident / r.liveHeap;
  state.counters["steps"] = r.steps;
}

void BM_ChangeSpeed(benchmark::State& state, Churn churn) {
  ChurnInputs in = InputsOf(churn);
  const double id = zepbench::ParseThroughModule(in.documentText);
  static const auto getType = zepbench::RunnerOf("JSONZEP_GetType");
  zep::PathRecord read{};
  read.jsonId.given = 1;
  read.jsonId.value = id;
  read.jsonPath.given = 1;
  read.jsonPath.value = in.path;
  constexpr int kStepsPerTurn = 1000;
  int64_t k = 0;
  zepbench::Interleaved(
      state,
      [&] {
        for (int i = 0; i < kStepsPerTurn; ++i) Step(churn, in, id, k++);
      },
      [&] {
        for (int i = 0; i < kStepsPerTurn; ++i) {
          if (getType(&read) != 0) throw std::runtime_error("JSONZEP_GetType failed");
        }
      });
  const auto release = zepbench::RunnerOf("JSONZEP_Release");
  zepbench::ReleaseThroughModule(release, id);
  zepbench::ReleaseThroughModule(release, in.smallObject);
  zepbench::ReleaseThroughModule(release, in.subtree);
  for (Handle h : in.strings) DisposeHandle(h);
  DisposeHandle(in.path);
}

// The document of the ChangeSpeed and ChangeSteps loops, with the inputs of its steps.
struct StepDocument {
  ChurnInputs in;
  double id = 0;
};

void BM_ChangeSteps(benchmark::State& state, Churn churn) {
  StepDocument d;
  for (std::size_t length : {0, 5, 17, 40, 100, 300, 1000}) {
    d.in.strings.push_back(zepbench::TextHandle(std::string(length, 'x')));
  }
  d.in.smallObject =
      zepbench::ParseThroughModule(R"({"id":12,"name":"sample","ok":true,"tags":["a","b"]})");
  d.in.path = zepbench::TextHandle(PathOf(churn));
  d.id = zepbench::ParseThroughModule(R"({"arr":[],"big":null,"o":null,"s":"","body":)" +
                                      zepbench::ReadCorpus("twitter.json") + "}");
  int64_t k = 0;
  for (auto _ : state) Step(churn, d.in, d.id, k++);
  const auto release = zepbench::RunnerOf("JSONZEP_Release");
  zepbench::ReleaseThroughModule(release, d.id);
  zepbench::ReleaseThroughModule(release, d.in.smallObject);
  for (Handle h : d.in.strings) DisposeHandle(h);
  DisposeHandle(d.in.path);
}

// The lengths of the sweep: up by a quarter each time, then down again.
std::vector<std::size_t> SweepLengths() {
  std::vector<std::size_t> lengths;
  for (double length = 20; length < 60000; length *= 1.25) {
    lengths.push_back(static_cast<std::size_t>(length));
  }
  lengths.push_back(60000);
  for (std::size_t k = lengths.size() - 1; k-- > 0;) lengths.push_back(lengths[k]);
  return lengths;
}

struct SweepResult {
  double steps = 0;
  double documentBytes = 0;
  double heldHeap = 0;
  double releasedHeap = 0;
  double keptBytes = 0;
  double liveHeap = 0;
};

constexpr int kSweepTexts = 1000;

SweepResult SweepInChild(const std::vector<Handle>& paths, const std::vector<Handle>& texts) {
  malloc_trim(0);
  SweepResult result;
  const double heap = zepbench::HeapBytes();
  std::string start = "[";
  for (int k = 0; k < kSweepTexts; ++k) start += k == 0 ? "\"\"" : ",\"\"";
  const double id = zepbench::ParseThroughModule(start + "]");
  for (Handle text : texts) {
    for (Handle path : paths) {
      zep::AddValueRecord record{};
      record.jsonId.given = 1;
      record.jsonId.value = id;
      record.jsonPath.given = 1;
      record.jsonPath.value = path;
      record.o.given = 1;
      record.text.given = 1;
      record.text.value = text;
      AddValue(record);
      ++result.steps;
    }
  }
  zep::DocumentStore& store = zep::DocumentStore::Instance();
  result.documentBytes =
      static_cast<double>(store.ArenaAt(store.FindDocument(id))->ReservedBytes());
  result.heldHeap = zepbench::HeapBytes() - heap;
  result.keptBytes = static_cast<double>(zep::spare_blocks::KeptBytes());
  Handle dumped = zepbench::TextHandle(DumpCompact(id));
  const double beforeRelease = zepbench::HeapBytes();
  zepbench::ReleaseThroughModule(zepbench::RunnerOf("JSONZEP_Release"), id);
  result.releasedHeap = beforeRelease - zepbench::HeapBytes();
  zep::spare_blocks::GiveAllBack();
  malloc_trim(0);
  const double beforeCopy = zepbench::HeapBytes();
  zepbench::ParseThroughModule(zepbench::RunnerOf("JSONZEP_Parse"), dumped);
  result.liveHeap = zepbench::HeapBytes() - beforeCopy;
  return result;
}

void BM_SizeSweep(benchmark::State& state) {
  std::vector<Handle> paths;
  paths.reserve(kSweepTexts);
  for (int k = 0; k < kSweepTexts; ++k)
    paths.push_back(zepbench::TextHandle("/" + std::to_string(k)));
  std::vector<Handle> texts;
  const std::vector<std::size_t> lengths = SweepLengths();
  texts.reserve(lengths.size());
  for (std::size_t length : lengths)
    texts.push_back(zepbench::TextHandle(std::string(length, 'x')));
  SweepResult r;
  for (auto _ : state) {
    r = zepbench::InChild<SweepResult>([&] { return SweepInChild(paths, texts); });
  }
  for (Handle h : paths) DisposeHandle(h);
  for (Handle h : texts) DisposeHandle(h);
  state.counters["document_MiB"] = r.documentBytes / (1 << 20);
  state.counters["held_MiB"] = r.heldHeap / (1 << 20);
  state.counters["released_MiB"] = r.releasedHeap / (1 << 20);
  state.counters["kept_MiB"] = r.keptBytes / (1 << 20);
  state.counters["live_MiB"] = r.liveHeap / (1 << 20);
  state.counters["steps"] = r.steps;
}

const int kRegistered = [] {
  struct Loop {
    const char* name;
    Churn churn;
    int64_t steps;
  };
  const Loop loops[] = {{"Strings", Churn::kStrings, kReplacements},
                        {"SmallObjects", Churn::kSmallObjects, kReplacements},
                        {"SubtreeCopies", Churn::kSubtreeCopies, kSubtreeReplacements},
                        {"Appends", Churn::kAppends, kReplacements}};
  for (const Loop& loop : loops) {
    benchmark::RegisterBenchmark((std::string("Churn/") + loop.name).c_str(), BM_Churn, loop.churn,
                                 loop.steps)
        ->Iterations(1)
        ->Unit(benchmark::kSecond);
  }
  for (const Loop& loop : loops) {
    if (loop.churn == Churn::kSubtreeCopies) continue;  // a copy's time is not the operation's
    benchmark::RegisterBenchmark((std::string("ChangeSpeed/") + loop.name).c_str(), BM_ChangeSpeed,
                                 loop.churn);
  }
  for (const Loop& loop : loops) {
    if (loop.churn != Churn::kStrings && loop.churn != Churn::kSmallObjects) continue;
    for (int64_t steps : {10000, 30000}) {
      benchmark::RegisterBenchmark(
          (std::string("ChangeSteps/") + loop.name + "/" + std::to_string(steps)).c_str(),
          BM_ChangeSteps, loop.churn)
          ->Iterations(steps);
    }
  }
  benchmark::RegisterBenchmark("Churn/SizeSweep", BM_SizeSweep)
      ->Iterations(1)
      ->Unit(benchmark::kSecond);
  return 0;
}();

}  // namespace

BENCHMARK_MAIN();
