// Peak heap of JSONZEP_Parse against the bare library's parse of the same text, per corpus:
// every allocation through operator new is counted while one parse runs, from the text
// already in memory (the host's handle for the module, a string for the library) to the
// finished document. The counters give both peaks in MiB and the module's as a multiple of
// the library's; the time is the module's parse.
#include <malloc.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <new>

#include <nlohmann/json.hpp>

#include "abi/records.h"
#include "bench_support.h"

namespace {

std::size_t liveBytes = 0;
std::size_t peakBytes = 0;

void* Allocate(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  liveBytes += malloc_usable_size(p);
  if (liveBytes > peakBytes) peakBytes = liveBytes;
  return p;
}

void Deallocate(void* p) {
  if (p == nullptr) return;
  liveBytes -= malloc_usable_size(p);
  std::free(p);
}

// The peak above the heap in use when `work` starts.
template <class Work>
double PeakMegabytes(Work&& work) {
  const std::size_t base = liveBytes;
  peakBytes = liveBytes;
  work();
  return static_cast<double>(peakBytes - base) / (1 << 20);
}

const char* const kCorpora[] = {"canada.json",    "citm_catalog.json", "twitter.json",
                                "gsoc-2018.json", "mesh.json",         "numbers.json"};

void BM_ParsePeakMemory(benchmark::State& state, const char* corpus) {
  const std::string text = zepbench::ReadCorpus(corpus);
  Handle handle = zepbench::TextHandle(text);
  const auto parse = zepbench::RunnerOf("JSONZEP_Parse");
  const auto release = zepbench::RunnerOf("JSONZEP_Release");
  double module = 0, library = 0;
  for (auto _ : state) {
    double id = 0;
    module = PeakMegabytes([&] { id = zepbench::ParseThroughModule(parse, handle); });
    state.PauseTiming();
    zep::ReleaseRecord record{};
    record.jsonId.given = 1;
    record.jsonId.word = 1;
    record.jsonId.value = id;
    if (release(&record) != 0) state.SkipWithError("JSONZEP_Release failed");
    library = PeakMegabytes([&] {
      nlohmann::json doc = nlohmann::json::parse(text);
      benchmark::DoNotOptimize(doc);
    });
    state.ResumeTiming();
  }
  DisposeHandle(handle);
  state.counters["module_MiB"] = module;
  state.counters["library_MiB"] = library;
  state.counters["x_library"] = module / library;
  state.counters["text_MiB"] = static_cast<double>(text.size()) / (1 << 20);
}

const int kRegistered = [] {
  for (const char* corpus : kCorpora) {
    benchmark::RegisterBenchmark((std::string("ParsePeakMemory/") + corpus).c_str(),
                                 BM_ParsePeakMemory, corpus)
        ->Unit(benchmark::kMillisecond);
  }
  return 0;
}();

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* p) noexcept { Deallocate(p); }
void operator delete[](void* p) noexcept { Deallocate(p); }
void operator delete(void* p, std::size_t) noexcept { Deallocate(p); }
void operator delete[](void* p, std::size_t) noexcept { Deallocate(p); }

BENCHMARK_MAIN();
