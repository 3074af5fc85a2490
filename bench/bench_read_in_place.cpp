// JSONZEP_GetType and JSONZEP_GetArraySize on the root of a document read the stored element
// in place, so their time must not grow with the size of the document: a 1 KB and a 50 MB
// document should take about as long. For scale, the cost of the copy that reading in place
// avoids is measured beside them.
#include <benchmark/benchmark.h>

#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "abi/records.h"
#include "bench_support.h"

namespace {

constexpr std::size_t kSmallBytes = 1 << 10;
constexpr std::size_t kLargeBytes = 50 << 20;

// An array whose elements are copies of a real-world document, until the text reaches
// `bytes`; the small one is an array of short records.
std::string ArrayText(std::size_t bytes) {
  const std::string element =
      bytes <= kSmallBytes ? std::string(R"({"id": 12, "name": "sample", "values": [1.5, 2.5]})")
                           : zepbench::ReadCorpus("twitter.json");
  std::string text(1, '[');
  while (text.size() + element.size() + 1 < bytes) {
    if (text.size() > 1) text.push_back(',');
    text.append(element);
  }
  text.push_back(']');
  return text;
}

// One parsed document per size, kept for the whole run.
double DocumentOfSize(std::size_t bytes) {
  static std::map<std::size_t, double> ids;
  if (const auto found = ids.find(bytes); found != ids.end()) return found->second;
  return ids[bytes] = zepbench::ParseThroughModule(ArrayText(bytes));
}

void BM_OnRoot(benchmark::State& state, const char* operation) {
  const auto bytes = static_cast<std::size_t>(state.range(0));
  const double id = DocumentOfSize(bytes);
  const auto run = zepbench::RunnerOf(operation);
  Handle root = zepbench::TextHandle("");
  zep::PathRecord record{};
  record.jsonId.given = 1;
  record.jsonId.value = id;
  record.jsonPath.given = 1;
  record.jsonPath.value = root;
  for (auto _ : state) {
    if (run(&record) != 0) throw std::runtime_error(std::string(operation) + " failed");
  }
  DisposeHandle(root);
  state.counters["result"] = *zepbench::BenchHost().GetNumber("V_Value");
}

// What a copy of the root would cost: the work that reading in place leaves out.
void BM_CopyOfRoot(benchmark::State& state) {
  const nlohmann::json document =
      nlohmann::json::parse(ArrayText(static_cast<std::size_t>(state.range(0))));
  for (auto _ : state) {
    nlohmann::json copy = document;
    benchmark::DoNotOptimize(copy);
  }
}

void Sizes(benchmark::internal::Benchmark* b) {
  b->Arg(static_cast<int64_t>(kSmallBytes))->Arg(static_cast<int64_t>(kLargeBytes));
}

BENCHMARK_CAPTURE(BM_OnRoot, GetType, "JSONZEP_GetType")->Apply(Sizes);
BENCHMARK_CAPTURE(BM_OnRoot, GetArraySize, "JSONZEP_GetArraySize")->Apply(Sizes);
BENCHMARK(BM_CopyOfRoot)->Apply(Sizes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
