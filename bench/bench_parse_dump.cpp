// JSONZEP_Parse and JSONZEP_Dump through the module, against the bare library on the same
// text in the same run. The module's share is reading the host handle, the depth guard, the
// store, and handing results to the host.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include "abi/records.h"
#include "bench_support.h"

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

void BM_ModuleParse(benchmark::State& state, const char* corpus) {
  const std::string text = zepbench::ReadCorpus(corpus);
  Handle handle = zepbench::TextHandle(text);
  const auto parse = zepbench::RunnerOf("JSONZEP_Parse");
  const auto release = zepbench::RunnerOf("JSONZEP_Release");
  for (auto _ : state) Release(release, zepbench::ParseThroughModule(parse, handle));
  DisposeHandle(handle);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_LibraryParse(benchmark::State& state, const char* corpus) {
  const std::string text = zepbench::ReadCorpus(corpus);
  for (auto _ : state) {
    nlohmann::json doc = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(doc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_ModuleDump(benchmark::State& state, const char* corpus, int indent) {
  const std::string text = zepbench::ReadCorpus(corpus);
  const double id = zepbench::ParseThroughModule(text);
  const auto dump = zepbench::RunnerOf("JSONZEP_Dump");
  zep::DumpRecord record{};
  record.jsonId.given = 1;
  record.jsonId.value = id;
  record.ind.given = 1;
  record.ind.value = indent;
  for (auto _ : state) {
    if (dump(&record) != 0) throw std::runtime_error("JSONZEP_Dump failed");
  }
  Release(zepbench::RunnerOf("JSONZEP_Release"), id);
}

void BM_LibraryDump(benchmark::State& state, const char* corpus, int indent) {
  const nlohmann::json doc = nlohmann::json::parse(zepbench::ReadCorpus(corpus));
  for (auto _ : state) {
    std::string text = doc.dump(indent, ' ', false, nlohmann::json::error_handler_t::strict);
    benchmark::DoNotOptimize(text);
  }
}

const int kRegistered = [] {
  for (const char* corpus : kCorpora) {
    benchmark::RegisterBenchmark((std::string("Parse/module/") + corpus).c_str(), BM_ModuleParse,
                                 corpus)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("Parse/library/") + corpus).c_str(), BM_LibraryParse,
                                 corpus)
        ->Unit(benchmark::kMillisecond);
    for (int indent : {-1, 2}) {
      const std::string suffix = std::string(corpus) + "/indent:" + std::to_string(indent);
      benchmark::RegisterBenchmark(("Dump/module/" + suffix).c_str(), BM_ModuleDump, corpus, indent)
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(("Dump/library/" + suffix).c_str(), BM_LibraryDump, corpus,
                                   indent)
          ->Unit(benchmark::kMillisecond);
    }
  }
  return 0;
}();

}  // namespace

BENCHMARK_MAIN();
