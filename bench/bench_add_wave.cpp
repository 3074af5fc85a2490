// JSONZEP_AddValue /WAVE of a 1000 x 1000 float64 wave through the module, with and without
// a significance, against building the same nested array with the bare library from a
// std::vector<double> in the same run. Each iteration builds one array and frees the one
// before it, on both sides.
#include <benchmark/benchmark.h>

#include <cstring>
#include <stdexcept>
#include <vector>

#include <nlohmann/json.hpp>

#include "abi/records.h"
#include "bench_support.h"
#include "interleaved.h"
#include "waves.h"

namespace {

constexpr int64_t kRows = 1000;
constexpr int64_t kColumns = 1000;

std::vector<double> Values() {
  std::vector<double> values(static_cast<size_t>(kRows * kColumns));
  for (size_t i = 0; i < values.size(); ++i) values[i] = 0.5 + static_cast<double>(i) * 1e-3;
  return values;
}

// The host's wave, holding Values() in storage order (rows fastest).
WaveHandle BenchWave() {
  static WaveHandle handle = [] {
    auto& host = zepbench::BenchHost();
    if (host.Run("make /T=f64 /N=(1000,1000) benchwave") != 0) {
      throw std::runtime_error("make failed");
    }
    zephost::Wave* wave = host.FindWave("benchwave");
    const std::vector<double> values = Values();
    std::memcpy(wave->Data(), values.data(), values.size() * sizeof(double));
    return reinterpret_cast<WaveHandle>(wave->Handle());
  }();
  return handle;
}

double NewDocument() {
  auto& host = zepbench::BenchHost();
  if (host.Run("JSONZEP_New") != 0) throw std::runtime_error("JSONZEP_New failed");
  return *host.GetNumber("V_Value");
}

void BM_ModuleAddWave(benchmark::State& state) {
  const auto addValue = zepbench::RunnerOf("JSONZEP_AddValue");
  const double id = NewDocument();
  Handle path = zepbench::TextHandle("");
  zep::AddValueRecord record{};
  record.o.given = 1;  // the array replaces the root, freeing the last one
  record.wave = {1, BenchWave(), 0};
  record.jsonId = {1, id, 0};
  record.jsonPath = {1, path, 0};
  if (state.range(0) >= 0) record.sig = {1, static_cast<double>(state.range(0)), 0};
  for (auto _ : state) {
    if (addValue(&record) != 0) throw std::runtime_error("JSONZEP_AddValue failed");
  }
  DisposeHandle(path);
  zepbench::BenchHost().Run("JSONZEP_Release /A");
  state.SetItemsProcessed(state.iterations() * kRows * kColumns);
}
BENCHMARK(BM_ModuleAddWave)->Arg(-1)->Arg(3)->ArgName("sig")->Unit(benchmark::kMillisecond);

// The same nesting, rows outside, straight from the values; it replaces (and so frees) the
// array built before, as the module's /O at the root does.
void BuildFromVector(const std::vector<double>& values, nlohmann::json& document) {
  nlohmann::json rows = nlohmann::json::array();
  auto& outer = rows.get_ref<nlohmann::json::array_t&>();
  outer.reserve(kRows);
  for (int64_t r = 0; r < kRows; ++r) {
    nlohmann::json row = nlohmann::json::array();
    auto& inner = row.get_ref<nlohmann::json::array_t&>();
    inner.reserve(kColumns);
    for (int64_t c = 0; c < kColumns; ++c) inner.emplace_back(values[r + kRows * c]);
    outer.push_back(std::move(row));
  }
  document = std::move(rows);
  benchmark::DoNotOptimize(document);
}

void BM_LibraryArrayFromVector(benchmark::State& state) {
  const std::vector<double> values = Values();
  nlohmann::json document;
  for (auto _ : state) BuildFromVector(values, document);
  state.SetItemsProcessed(state.iterations() * kRows * kColumns);
}
BENCHMARK(BM_LibraryArrayFromVector)->Unit(benchmark::kMillisecond);

// The module and the build from a vector, interleaved in every iteration; the argument is the
// significance (-1: none).
void BM_ModuleAddWaveVsVector(benchmark::State& state) {
  const auto addValue = zepbench::RunnerOf("JSONZEP_AddValue");
  const double id = NewDocument();
  Handle path = zepbench::TextHandle("");
  zep::AddValueRecord record{};
  record.o.given = 1;
  record.wave = {1, BenchWave(), 0};
  record.jsonId = {1, id, 0};
  record.jsonPath = {1, path, 0};
  if (state.range(0) >= 0) record.sig = {1, static_cast<double>(state.range(0)), 0};
  const std::vector<double> values = Values();
  nlohmann::json document;
  zepbench::Interleaved(
      state,
      [&] {
        if (addValue(&record) != 0) throw std::runtime_error("JSONZEP_AddValue failed");
      },
      [&] { BuildFromVector(values, document); });
  DisposeHandle(path);
  zepbench::BenchHost().Run("JSONZEP_Release /A");
}
BENCHMARK(BM_ModuleAddWaveVsVector)->Arg(-1)->Arg(6)->ArgName("sig")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
