// JSONZEP_Parse and JSONZEP_Release per corpus, against the library's parse and the
// destruction of its value, against rapidjson's full-precision DOM parse and simdjson's DOM
// parse (where they are installed), all in the same rounds (parse_release_sides.h), measured
// both ways: "ParseRelease" one parse per side in every round, the first side turning;
// "ParseReleaseInRow" each side's parses one after another, kRepetitionsInRow at a time. The
// counters, each a ratio of sums over the same rounds:
//   parse_vs_library, parse_vs_rapidjson, parse_vs_simdjson
//                                          the module's parse / the anchor's parse
//   release_per_parse                      the module's release / its own parse
//   release_vs_library                     the module's release / the library's destruction
//   both_vs_library                        the module's parse+release / the library's
// and the mean milliseconds of every half. A ratio below 1 is the module being faster. Read the
// spread over repetitions in several processes, each on a core of its own, for example:
//   bench/run-spread 5 9 build/bench/bin/bench_parse_release --benchmark_repetitions=3
// (five processes one after another on core 9, then the median and range of every counter).
#include <benchmark/benchmark.h>

#include <string>

#include "parse_release_sides.h"

namespace {

void Report(benchmark::State& state, const zepbench::ParseReleaseTotals& t, std::size_t bytes) {
  const double ms = 1e-6 / static_cast<double>(t.rounds);
  state.counters["module_parse_ms"] = t.moduleParse * ms;
  state.counters["module_release_ms"] = t.moduleRelease * ms;
  state.counters["library_parse_ms"] = t.libraryParse * ms;
  state.counters["library_release_ms"] = t.libraryRelease * ms;
  state.counters["parse_vs_library"] = t.moduleParse / t.libraryParse;
  state.counters["release_per_parse"] = t.moduleRelease / t.moduleParse;
  state.counters["release_vs_library"] = t.moduleRelease / t.libraryRelease;
  state.counters["both_vs_library"] = t.ModuleTotal() / t.LibraryTotal();
  if (zepbench::ParseReleaseRounds::kWithRapidjson) {
    state.counters["rapidjson_parse_ms"] = t.rapidjsonParse * ms;
    state.counters["rapidjson_release_ms"] = t.rapidjsonRelease * ms;
    state.counters["parse_vs_rapidjson"] = t.moduleParse / t.rapidjsonParse;
  }
  if (zepbench::ParseReleaseRounds::kWithSimdjson) {
    state.counters["simdjson_parse_ms"] = t.simdjsonParse * ms;
    state.counters["parse_vs_simdjson"] = t.moduleParse / t.simdjsonParse;
  }
  state.SetBytesProcessed(static_cast<int64_t>(t.rounds) * static_cast<int64_t>(bytes));
}

void BM_ParseRelease(benchmark::State& state, const char* corpus, bool inRow) {
  const std::string text = zepbench::ReadCorpus(corpus);
  zepbench::ParseReleaseRounds rounds(text);
  for (auto _ : state) {
    const zepbench::ParseReleaseTotals before = rounds.Totals();
    inRow ? rounds.RoundInRow(zepbench::kRepetitionsInRow) : rounds.Round();
    const zepbench::ParseReleaseTotals& after = rounds.Totals();
    state.SetIterationTime(1e-9 * (after.ModuleTotal() - before.ModuleTotal()));
  }
  Report(state, rounds.Totals(), text.size());
}

const int kRegistered = [] {
  for (const bool inRow : {false, true}) {
    for (const char* corpus : zepbench::kCorpora) {
      const std::string name = std::string(inRow ? "ParseReleaseInRow/" : "ParseRelease/") + corpus;
      benchmark::RegisterBenchmark(name.c_str(), BM_ParseRelease, corpus, inRow)
          ->UseManualTime()
          ->MinTime(1.0)
          ->Unit(benchmark::kMillisecond);
    }
  }
  return 0;
}();

}  // namespace

BENCHMARK_MAIN();
