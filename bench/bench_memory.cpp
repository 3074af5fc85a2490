// Memory of a large document through its whole life: a text of about 200 MB is parsed into a
// document, dumped and released, and the counters show the heap in use (mallinfo2) and the
// resident size of the process before, at the peak and after the release, so that one can see
// that the release gives back everything the document held.
#include <malloc.h>

#include <benchmark/benchmark.h>

#include <string>

#include "abi/records.h"
#include "bench_support.h"
#include "process_memory.h"

namespace {

double ResidentMegabytes() { return zepbench::ResidentBytes() / (1 << 20); }

double HeapMegabytes() { return zepbench::HeapBytes() / (1 << 20); }

// Records of many small members, numbers and strings: what a large measurement log looks like.
std::string LargeText(std::size_t targetBytes) {
  std::string text = "[";
  text.reserve(targetBytes + 256);
  for (std::size_t i = 0; text.size() < targetBytes; ++i) {
    if (i > 0) text += ",";
    text += "{\"id\":" + std::to_string(i) + ",\"name\":\"sample-" + std::to_string(i % 977) +
            "\",\"ok\":true,\"values\":[" + std::to_string(static_cast<double>(i) * 0.25) +
            ",-1.5e-3," + std::to_string(i % 31) + "]}";
  }
  return text + "]";
}

void BM_LargeDocumentLifetime(benchmark::State& state) {
  const auto parse = zepbench::RunnerOf("JSONZEP_Parse");
  const auto dump = zepbench::RunnerOf("JSONZEP_Dump");
  const auto release = zepbench::RunnerOf("JSONZEP_Release");
  const std::size_t textBytes = static_cast<std::size_t>(state.range(0)) << 20;
  double dumpMegabytes = 0, heapBefore = 0, heapParsed = 0, heapAfter = 0, rssBefore = 0,
         rssPeak = 0, rssAfter = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Handle text = zepbench::TextHandle(LargeText(textBytes));
    malloc_trim(0);
    heapBefore = HeapMegabytes();
    rssBefore = ResidentMegabytes();
    state.ResumeTiming();

    zep::ParseRecord p{};
    p.jsonStr.given = 1;
    p.jsonStr.value = text;
    if (parse(&p) != 0) state.SkipWithError("JSONZEP_Parse failed");
    const double id = *zepbench::BenchHost().GetNumber("V_Value");
    heapParsed = HeapMegabytes();
    zep::DumpRecord d{};
    d.jsonId.given = 1;
    d.jsonId.value = id;
    d.ind.given = 1;
    d.ind.value = -1;
    if (dump(&d) != 0) state.SkipWithError("JSONZEP_Dump failed");
    rssPeak = ResidentMegabytes();
    zep::ReleaseRecord r{};
    r.jsonId.given = 1;
    r.jsonId.word = 1;
    r.jsonId.value = id;
    if (release(&r) != 0) state.SkipWithError("JSONZEP_Release failed");
    // The host's S_Value holds the dump and keeps its buffer when it is given another value:
    // that is the host's memory, counted apart from what the module keeps.
    dumpMegabytes =
        static_cast<double>(zepbench::BenchHost().GetString("S_Value")->size()) / (1 << 20);
    zepbench::BenchHost().SetString("S_Value", "");

    state.PauseTiming();
    malloc_trim(0);
    heapAfter = HeapMegabytes();  // the text is still held, as it was for the first reading
    rssAfter = ResidentMegabytes();
    DisposeHandle(text);
    state.ResumeTiming();
  }
  state.counters["text_MB"] = static_cast<double>(textBytes >> 20);
  state.counters["document_heap_MB"] = heapParsed - heapBefore;
  state.counters["heap_before_MB"] = heapBefore;
  state.counters["heap_after_MB"] = heapAfter;
  state.counters["dump_held_by_host_MB"] = dumpMegabytes;
  state.counters["module_heap_kept_MB"] = heapAfter - heapBefore - dumpMegabytes;
  state.counters["rss_before_MB"] = rssBefore;
  state.counters["rss_peak_MB"] = rssPeak;
  state.counters["rss_after_MB"] = rssAfter;
}

BENCHMARK(BM_LargeDocumentLifetime)->Arg(200)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
