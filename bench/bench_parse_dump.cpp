// JSONZEP_Dump through the module, against the bare library's dump in the same run (the
// parse is measured with the release in bench_parse_release.cpp). Run with repetitions and
// read the ratios' median and spread:
//   bench_parse_dump --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#if __has_include(<sys/resource.h>)
#include <sys/resource.h>
#endif

#include <nlohmann/json.hpp>

#include "abi/records.h"
#include "bench_support.h"
#include "interleaved.h"
#include "store/document_store.h"

namespace {

const char* const kCorpora[] = {"canada.json",    "citm_catalog.json", "twitter.json",
                                "gsoc-2018.json", "mesh.json",         "numbers.json"};

void Release(zephost::RunnerFunction release, double id) {
  zep::ReleaseRecord record{};
  record.jsonId.given = 1;
  record.jsonId.value = id;
  record.jsonId.word = 1;
  if (release(&record) != 0) throw std::runtime_error("JSONZEP_Release failed");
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
