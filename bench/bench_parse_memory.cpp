// Memory of a parsed document per byte of its text, the module's JSONZEP_Parse against the
// library's parse of the same bytes: the heap in use and the resident size that the document
// adds, the peak resident size while it is parsed, and the resident size once the C library
// has given back to the system what the parse freed (malloc_trim); the text itself is held
// before and after, and not counted. The resident sizes are of the memory the process holds,
// without the pages of code the child faults in as it first runs a parser: those are counted
// apart ("code_rss"), since the module's parse runs through a library of its own and the
// host, whose pages the child maps again, while the library's parser is inlined here. The C library
// keeps what was freed, so the resident size after a parse is its peak. Each side is measured in a
// child process of its own (process_memory.h), the two in turns. Then 100,000 small documents
// ({"a":1}), held in the store against as many of the library's values held in a vector. Counters
// "x_library" are module / library. The figures hardly vary from run to run; a few repetitions show
// it:
//   taskset -c 9 build/bench/bin/bench_parse_memory --benchmark_repetitions=3
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "abi/records.h"
#include "bench_support.h"
#include "parse_release_sides.h"
#include "process_memory.h"

namespace {

// The store, the host's output variable and the runners exist before any child is made.
void WarmUp() {
  const double id = zepbench::ParseThroughModule("{}");
  zepbench::ReleaseThroughModule(zepbench::RunnerOf("JSONZEP_Release"), id);
}

void ReportPerByte(benchmark::State& state, const std::string& side,
                   const zepbench::MemoryGrowth& g, double bytes) {
  state.counters[side + "_heap_per_byte"] = g.heapBytes / bytes;
  state.counters[side + "_rss_per_byte"] = g.residentBytes / bytes;
  state.counters[side + "_peak_rss_per_byte"] = g.peakBytes / bytes;
  state.counters[side + "_trimmed_rss_per_byte"] = g.trimmedBytes / bytes;
  state.counters[side + "_code_rss_per_byte"] = g.codeBytes / bytes;
}

void BM_ParsedMemory(benchmark::State& state, const char* corpus) {
  const std::string text = zepbench::ReadCorpus(corpus);
  Handle handle = zepbench::TextHandle(text);
  const auto parse = zepbench::RunnerOf("JSONZEP_Parse");
  WarmUp();
  auto moduleParse = [&] { zepbench::ParseThroughModule(parse, handle); };
  auto libraryParse = [&] {
    benchmark::DoNotOptimize(new nlohmann::json(nlohmann::json::parse(text)));
  };
  zepbench::MemoryGrowth module, library;
  bool moduleFirst = true;
  for (auto _ : state) {
    if (moduleFirst) module = zepbench::GrowthInChild(moduleParse);
    library = zepbench::GrowthInChild(libraryParse);
    if (!moduleFirst) module = zepbench::GrowthInChild(moduleParse);
    moduleFirst = !moduleFirst;
  }
  DisposeHandle(handle);
  const auto bytes = static_cast<double>(text.size());
  ReportPerByte(state, "module", module, bytes);
  ReportPerByte(state, "library", library, bytes);
  state.counters["heap_x_library"] = module.heapBytes / library.heapBytes;
  state.counters["rss_x_library"] = module.residentBytes / library.residentBytes;
  state.counters["peak_rss_x_library"] = module.peakBytes / library.peakBytes;
  state.counters["trimmed_rss_x_library"] = module.trimmedBytes / library.trimmedBytes;
  state.counters["text_MiB"] = bytes / (1 << 20);
}

constexpr int kSmallDocuments = 100000;

void BM_SmallDocuments(benchmark::State& state) {
  Handle handle = zepbench::TextHandle("{\"a\":1}");
  const auto parse = zepbench::RunnerOf("JSONZEP_Parse");
  WarmUp();
  auto moduleParses = [&] {
    for (int k = 0; k < kSmallDocuments; ++k) zepbench::ParseThroughModule(parse, handle);
  };
  auto libraryParses = [&] {
    auto* held = new std::vector<nlohmann::json>();
    held->reserve(kSmallDocuments);
    for (int k = 0; k < kSmallDocuments; ++k) held->push_back(nlohmann::json::parse("{\"a\":1}"));
    benchmark::DoNotOptimize(held);
  };
  zepbench::MemoryGrowth module, library;
  for (auto _ : state) {
    module = zepbench::GrowthInChild(moduleParses);
    library = zepbench::GrowthInChild(libraryParses);
  }
  DisposeHandle(handle);
  state.counters["module_heap_per_document"] = module.heapBytes / kSmallDocuments;
  state.counters["library_heap_per_document"] = library.heapBytes / kSmallDocuments;
  state.counters["module_rss_per_document"] = module.residentBytes / kSmallDocuments;
  state.counters["library_rss_per_document"] = library.residentBytes / kSmallDocuments;
  state.counters["module_code_rss_KiB"] = module.codeBytes / 1024;
  state.counters["library_code_rss_KiB"] = library.codeBytes / 1024;
  state.counters["heap_x_library"] = module.heapBytes / library.heapBytes;
  state.counters["rss_x_library"] = module.residentBytes / library.residentBytes;
}

const int kRegistered = [] {
  for (const char* corpus : zepbench::kCorpora) {
    benchmark::RegisterBenchmark((std::string("ParsedMemory/") + corpus).c_str(), BM_ParsedMemory,
                                 corpus)
        ->Iterations(2)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("SmallDocuments/100000", BM_SmallDocuments)
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
  return 0;
}();

}  // namespace

BENCHMARK_MAIN();
