// The parse and release rounds of bench_parse_release.cpp for the Windows build, which has no
// Google Benchmark: the module built by the cross compiler against the library built by the
// same compiler, timed by turns in the same process (parse_release_sides.h), run under Wine.
//   parse_release_wine [--rounds=N] [--seconds=S] [--corpus=NAME] [--in-row]
// runs every corpus (or the one named) for N rounds or until S seconds of CPU time have gone,
// whichever comes later (with --in-row each side's ten parses in a row, as
// "ParseReleaseInRow" of bench_parse_release, instead of one parse per side in every round), and
// prints the counters of bench_parse_release.cpp in the JSON form of Google Benchmark's output, so
// that bench/run-spread --files reads runs of several processes.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "parse_release_sides.h"

namespace {

struct Options {
  long rounds = 10;
  double seconds = 3.0;
  std::string corpus;
  bool inRow = false;
};

Options ReadOptions(int argc, char** argv) {
  Options options;
  for (int k = 1; k < argc; ++k) {
    const std::string arg = argv[k];
    if (arg.rfind("--rounds=", 0) == 0) {
      options.rounds = std::strtol(arg.c_str() + 9, nullptr, 10);
    } else if (arg.rfind("--seconds=", 0) == 0) {
      options.seconds = std::strtod(arg.c_str() + 10, nullptr);
    } else if (arg.rfind("--corpus=", 0) == 0) {
      options.corpus = arg.substr(9);
    } else if (arg == "--in-row") {
      options.inRow = true;
    } else {
      throw std::runtime_error("unknown argument " + arg);
    }
  }
  return options;
}

using Counters = std::vector<std::pair<std::string, double>>;

Counters CountersOf(const zepbench::ParseReleaseTotals& t) {
  const double ms = 1e-6 / static_cast<double>(t.rounds);
  Counters c = {{"rounds", static_cast<double>(t.rounds)},
                {"module_parse_ms", t.moduleParse * ms},
                {"module_release_ms", t.moduleRelease * ms},
                {"library_parse_ms", t.libraryParse * ms},
                {"library_release_ms", t.libraryRelease * ms},
                {"parse_vs_library", t.moduleParse / t.libraryParse},
                {"release_per_parse", t.moduleRelease / t.moduleParse},
                {"release_vs_library", t.moduleRelease / t.libraryRelease},
                {"both_vs_library", t.ModuleTotal() / t.LibraryTotal()}};
  if (zepbench::ParseReleaseRounds::kWithRapidjson) {
    c.emplace_back("rapidjson_parse_ms", t.rapidjsonParse * ms);
    c.emplace_back("rapidjson_release_ms", t.rapidjsonRelease * ms);
    c.emplace_back("parse_vs_rapidjson", t.moduleParse / t.rapidjsonParse);
  }
  return c;
}

void PrintEntry(const std::string& name, const Counters& counters, bool last) {
  std::printf("    {\"name\": \"%s\", \"run_name\": \"%s\", \"run_type\": \"iteration\"",
              name.c_str(), name.c_str());
  for (const auto& [key, value] : counters) std::printf(", \"%s\": %.6g", key.c_str(), value);
  std::printf("}%s\n", last ? "" : ",");
}

zepbench::ParseReleaseTotals RunCorpus(const char* corpus, const Options& options) {
  const std::string text = zepbench::ReadCorpus(corpus);
  zepbench::ParseReleaseRounds rounds(text);
  rounds.Round();  // the first round finds cold caches and an empty heap: not counted
  zepbench::ParseReleaseRounds counted(text);
  const double start = zepbench::ThreadNanoseconds();
  while (counted.Totals().rounds < options.rounds ||
         zepbench::ThreadNanoseconds() - start < 1e9 * options.seconds) {
    options.inRow ? counted.RoundInRow(zepbench::kRepetitionsInRow) : counted.Round();
  }
  return counted.Totals();
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const Options options = ReadOptions(argc, argv);
    std::vector<const char*> corpora;
    for (const char* corpus : zepbench::kCorpora) {
      if (options.corpus.empty() || options.corpus == corpus) corpora.push_back(corpus);
    }
    std::printf("{\n  \"benchmarks\": [\n");
    for (std::size_t k = 0; k < corpora.size(); ++k) {
      const auto totals = RunCorpus(corpora[k], options);
      PrintEntry(std::string(options.inRow ? "ParseReleaseInRow/" : "ParseRelease/") + corpora[k],
                 CountersOf(totals), k + 1 == corpora.size());
      std::fflush(stdout);
    }
    std::printf("  ]\n}\n");
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "parse_release_wine: %s\n", e.what());
    return 1;
  }
}
