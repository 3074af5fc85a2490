// JSONZEP_Dump through the module, against the bare library's dump in the same run (the
// parse is measured with the release in bench_parse_release.cpp). Run with repetitions and
// read the ratios' median and spread:
//   bench_parse_dump --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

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

// The dump against two anchors, all three timed by turns in every iteration on the thread's
// CPU clock. The claim is "x_stored": JSONZEP_Dump, the text handed to the host included,
// against the bare library's dump(indent) of the very document the module stores, so that both
// walk the same tree in the same memory. "x_parsed" compares with the library's dump of a
// document the library parsed itself, whose nodes lie in the order its parser allocated them.
void BM_Dump(benchmark::State& state, const char* corpus, int indent) {
  const std::string text = zepbench::ReadCorpus(corpus);
  const double id = zepbench::ParseThroughModule(text);
  const auto dump = zepbench::RunnerOf("JSONZEP_Dump");
  const zep::DocumentStore& store = zep::DocumentStore::Instance();
  const nlohmann::json& stored = store.DocumentAt(store.FindDocument(id));
  const nlohmann::json parsed = nlohmann::json::parse(text);
  zep::DumpRecord record{};
  record.jsonId.given = 1;
  record.jsonId.value = id;
  record.ind.given = 1;
  record.ind.value = indent;
  double module = 0, storedNs = 0, parsedNs = 0;
  auto runModule = [&] {
    const double once = zepbench::NanosecondsOf([&] {
      if (dump(&record) != 0) throw std::runtime_error("JSONZEP_Dump failed");
    });
    module += once;
    state.SetIterationTime(1e-9 * once);
  };
  auto bareDump = [&](const nlohmann::json& doc) {
    return zepbench::NanosecondsOf([&] {
      std::string out = doc.dump(indent, ' ', false, nlohmann::json::error_handler_t::strict);
      benchmark::DoNotOptimize(out);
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
