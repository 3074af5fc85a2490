// JSONZEP_Parse and JSONZEP_Dump through the module, against the bare library on the same
// text in the same run. Each iteration of a parse benchmark runs, one after another, the
// module's parse, the library's parse and the floor (building the very same document from
// one already made, which is all a parser cannot avoid), so that the ratios compare
// measurements taken side by side on a shared, noisy machine. Run with repetitions and read
// the ratios' median and spread:
//   bench_parse_dump --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#if __has_include(<sys/resource.h>)
#include <sys/resource.h>
#endif

#include <chrono>

#include <nlohmann/json.hpp>

#include "abi/records.h"
#include "bench_support.h"
#include "interleaved.h"
#include "store/document_store.h"

namespace {

const char* const kCorpora[] = {"canada.json",    "citm_catalog.json", "twitter.json",
                                "gsoc-2018.json", "mesh.json",         "numbers.json"};

using Clock = std::chrono::steady_clock;

void Release(zephost::RunnerFunction release, double id) {
  zep::ReleaseRecord record{};
  record.jsonId.given = 1;
  record.jsonId.value = id;
  record.jsonId.word = 1;
  if (release(&record) != 0) throw std::runtime_error("JSONZEP_Release failed");
}

template <class Work>
double Seconds(Work&& work) {
  const auto start = Clock::now();
  work();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The time reported is the module's; the counters give the library's time and the floor's as
// multiples of it, accumulated over the same iterations. Only the parse is timed: freeing a
// document costs the same whoever built it.
void BM_Parse(benchmark::State& state, const char* corpus) {
  const std::string text = zepbench::ReadCorpus(corpus);
  Handle handle = zepbench::TextHandle(text);
  const auto parse = zepbench::RunnerOf("JSONZEP_Parse");
  const auto release = zepbench::RunnerOf("JSONZEP_Release");
  const nlohmann::json built = nlohmann::json::parse(text);
  double module = 0, library = 0, floor = 0;
  bool moduleFirst = true;
  auto runModule = [&] {
    double id = 0;
    const double once = Seconds([&] { id = zepbench::ParseThroughModule(parse, handle); });
    Release(release, id);
    module += once;
    state.SetIterationTime(once);
  };
  auto runLibrary = [&] {
    nlohmann::json doc;
    library += Seconds([&] { doc = nlohmann::json::parse(text); });
    benchmark::DoNotOptimize(doc);
  };
  for (auto _ : state) {
    // Which of the two runs first alternates, so that neither always finds the caches and
    // the heap as the other left them.
    if (moduleFirst) runModule();
    runLibrary();
    if (!moduleFirst) runModule();
    moduleFirst = !moduleFirst;
    nlohmann::json copy;
    floor += Seconds([&] { copy = built; });
    benchmark::DoNotOptimize(copy);
  }
  DisposeHandle(handle);
  state.counters["x_faster"] = library / module;
  state.counters["x_floor"] = module / floor;
  state.counters["library_floor"] = library / floor;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// Page faults the calling thread has taken so far (0 where the system does not count them per
// thread).
long MinorFaults() {  // NOLINT(google-runtime-int): getrusage's type
#ifdef RUSAGE_THREAD
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt;
#else
  return 0;
#endif
}

// The dump against two anchors, all three timed by turns in every iteration on the thread's
// CPU clock. The claim is "x_stored": JSONZEP_Dump, the text handed to the host included,
// against the bare library's dump(indent) of the very document the module stores plus one copy
// of its text (what handing it to the host costs), so that both walk the same tree in the same
// memory. "module_faults" counts the page faults of one JSONZEP_Dump (the host's copy of the
// text included). "x_parsed" compares with the library's dump of a
// document the library parsed itself, whose nodes lie in the order its parser allocated them.
void BM_Dump(benchmark::State& state, const char* corpus, int indent) {
  const std::string text = zepbench::ReadCorpus(corpus);
  const double id = zepbench::ParseThroughModule(text);
  const auto dump = zepbench::RunnerOf("JSONZEP_Dump");
  const zep::DocumentStore& store = zep::DocumentStore::Instance();
  const zep::Json& stored = store.DocumentAt(store.FindDocument(id));
  const nlohmann::json parsed = nlohmann::json::parse(text);
  zep::DumpRecord record{};
  record.jsonId.given = 1;
  record.jsonId.value = id;
  record.ind.given = 1;
  record.ind.value = indent;
  double module = 0, storedNs = 0, parsedNs = 0;
  long moduleFaults = 0;  // NOLINT(google-runtime-int): getrusage's type
  auto runModule = [&] {
    const long faultsBefore = MinorFaults();  // NOLINT(google-runtime-int)
    const double once = zepbench::NanosecondsOf([&] {
      if (dump(&record) != 0) throw std::runtime_error("JSONZEP_Dump failed");
    });
    moduleFaults += MinorFaults() - faultsBefore;
    module += once;
    state.SetIterationTime(1e-9 * once);
  };
  auto bareDump = [&](const auto& doc) {
    return zepbench::NanosecondsOf([&] {
      const auto out = doc.dump(indent, ' ', false, nlohmann::json::error_handler_t::strict);
      std::string handedOver(out);
      benchmark::DoNotOptimize(handedOver);
    });
  };
  bool moduleFirst = true;
  for (auto _ : state) {
    // Which side runs first alternates, so that neither always finds the caches and the heap
    // as the other left them.
    if (moduleFirst) runModule();
    storedNs += bareDump(stored);
    if (!moduleFirst) runModule();
    parsedNs += bareDump(parsed);
    moduleFirst = !moduleFirst;
  }
  Release(zepbench::RunnerOf("JSONZEP_Release"), id);
  state.counters["x_stored"] = module / storedNs;
  state.counters["module_faults"] =
      static_cast<double>(moduleFaults) / static_cast<double>(state.iterations());
  state.counters["x_parsed"] = module / parsedNs;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

const int kRegistered = [] {
  for (const char* corpus : kCorpora) {
    benchmark::RegisterBenchmark((std::string("Parse/") + corpus).c_str(), BM_Parse, corpus)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
  for (const char* corpus : kCorpora) {
    for (int indent : {-1, 0, 2, 10}) {
      const std::string name = std::string("Dump/") + corpus + "/indent:" + std::to_string(indent);
      benchmark::RegisterBenchmark(name.c_str(), BM_Dump, corpus, indent)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
    }
  }
  return 0;
}();

}  // namespace

BENCHMARK_MAIN();
