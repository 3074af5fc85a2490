// AddValue /JOIN of a whole parsed corpus into a new document, through the module's runners as
// the host calls them: each iteration makes a new document, joins the corpus into its top
// (null, so that the copy becomes the document) and releases it; only the AddValue is timed,
// on the thread's CPU clock:
//   join_ms   CPU time of one AddValue /JOIN
// It uses no more of the module than its registered operations, so that the same file builds
// against an older checkout and two builds can be compared by processes of each in turn,
// pinned to one core (the commands are in bench/README.md, "The copy of a join").
#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>

#include "bench_support.h"
#include "cpu_clock.h"

namespace {

double NewDocument() {
  static const auto make = zepbench::RunnerOf("JSONZEP_New");
  zep::NewRecord record{};
  if (make(&record) != 0) throw std::runtime_error("JSONZEP_New failed");
  return *zepbench::BenchHost().GetNumber("V_Value");
}

void ReleaseDocument(double id) {
  static const auto release = zepbench::RunnerOf("JSONZEP_Release");
  zep::ReleaseRecord record{};
  record.jsonId.given = 1;
  record.jsonId.value = id;
  record.jsonId.word = 1;  // an optional main parameter counts only when both words are set
  if (release(&record) != 0) throw std::runtime_error("JSONZEP_Release failed");
}

void BM_JoinDocument(benchmark::State& state, const std::string& corpus) {
  static const auto addValue = zepbench::RunnerOf("JSONZEP_AddValue");
  const double source = zepbench::ParseThroughModule(zepbench::ReadCorpus(corpus));
  Handle top = zepbench::TextHandle("");
  double joinNs = 0;
  for (auto _ : state) {
    const double target = NewDocument();
    zep::AddValueRecord record{};
    record.jsonId.given = 1;
    record.jsonId.value = target;
    record.jsonPath.given = 1;
    record.jsonPath.value = top;
    record.join.given = 1;
    record.join.value = source;
    int result = 0;
    joinNs += zepbench::NanosecondsOf([&] { result = addValue(&record); });
    if (result != 0) throw std::runtime_error("JSONZEP_AddValue /JOIN failed");
    ReleaseDocument(target);
  }
  DisposeHandle(top);
  ReleaseDocument(source);
  state.counters["join_ms"] = 1e-6 * joinNs / static_cast<double>(state.iterations());
}

BENCHMARK_CAPTURE(BM_JoinDocument, twitter, std::string("twitter.json"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_JoinDocument, citm_catalog, std::string("citm_catalog.json"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_JoinDocument, canada, std::string("canada.json"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_JoinDocument, numbers, std::string("numbers.json"))
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
