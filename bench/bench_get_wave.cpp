// JSONZEP_GetValue /WAVE through the module against a plain loop that walks the same stored
// JSON value into a std::vector<double>, in the same run. The module's share is the shape
// measurement, the destination wave (made by the host), the NaN pre-fill of every point and
// the element conversions with their refusal checks.
//
// The anchor that counts is a fresh vector per call, as the module must fill a new wave
// (memory the process has to be given, page faults included). The PlainLoop rows reuse one
// vector across iterations, which after the first one costs no page faults: beside the
// module they flatter the anchor, and are kept only for comparison with earlier runs.
#include <benchmark/benchmark.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "abi/records.h"
#include "bench_support.h"
#include "interleaved.h"
#include "store/document_store.h"

namespace {

const char* const kCanadaCoordinates = "features/0/geometry/coordinates";

std::string DoubleMatrixText(int rows, int columns) {
  std::string text = "[";
  for (int r = 0; r < rows; ++r) {
    text += r == 0 ? "[" : ",[";
    for (int c = 0; c < columns; ++c) {
      if (c != 0) text += ",";
      text += std::to_string(r) + "." + std::to_string(c + 1000);
    }
    text += "]";
  }
  return text + "]";
}

double Parse(const std::string& text) { return zepbench::ParseThroughModule(text); }

// The stored document of `id` and the element at `pointer`, as the module holds it.
const zep::Json& StoredElement(double id, const char* pointer) {
  const auto& store = zep::DocumentStore::Instance();
  return store.DocumentAt(store.FindDocument(id)).at(zep::Json::json_pointer(pointer));
}

// One document per corpus for the whole run.
struct Corpus {
  double id;
  std::string path;
};

const Corpus& Matrix() {
  static const Corpus corpus{Parse(DoubleMatrixText(1000, 1000)), ""};
  return corpus;
}

const Corpus& Canada() {
  static const Corpus corpus{Parse(zepbench::ReadCorpus("canada.json")),
                             std::string("/") + kCanadaCoordinates};
  return corpus;
}

// GetValue /WAVE=bench of the corpus's element; `path` is the handle of the corpus's path.
zep::GetValueRecord WaveRecordOf(const Corpus& corpus, Handle path) {
  zep::GetValueRecord record{};
  record.wave.given = 1;
  std::strcpy(record.wave.value.name, "bench");
  record.jsonId = {1, corpus.id, 0};
  record.jsonPath = {1, path, 0};
  return record;
}

void GetValueWave(benchmark::State& state, const Corpus& corpus) {
  const auto getValue = zepbench::RunnerOf("JSONZEP_GetValue");
  Handle path = zepbench::TextHandle(corpus.path);
  zep::GetValueRecord record = WaveRecordOf(corpus, path);
  for (auto _ : state) {
    if (getValue(&record) != 0) throw std::runtime_error("JSONZEP_GetValue failed");
  }
  DisposeHandle(path);
}

// The plain loop: every number, depth first, appended to a vector.
void Collect(const zep::Json& value, std::vector<double>& out) {
  if (value.is_array()) {
    for (const auto& element : value) Collect(element, out);
  } else {
    out.push_back(value.get<double>());
  }
}

void PlainLoop(benchmark::State& state, const Corpus& corpus) {
  const zep::Json& element = StoredElement(corpus.id, corpus.path.c_str());
  std::vector<double> out;
  for (auto _ : state) {
    out.clear();
    Collect(element, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["leaves"] = static_cast<double>(out.size());
}

// The plain loop into a vector of the wave's bounding shape, NaN first, as the wave is
// filled: the same work the operation does, without the host.
void PlainLoopShaped(benchmark::State& state, const Corpus& corpus) {
  const zep::Json& rings = StoredElement(corpus.id, corpus.path.c_str());
  size_t maxPoints = 0;
  for (const auto& ring : rings) maxPoints = std::max(maxPoints, ring.size());
  const size_t n0 = rings.size();
  std::vector<double> out;
  for (auto _ : state) {
    out.assign(n0 * maxPoints * 2, std::numeric_limits<double>::quiet_NaN());
    for (size_t i = 0; i < n0; ++i) {
      const auto& ring = rings[i];
      for (size_t j = 0; j < ring.size(); ++j) {
        for (size_t k = 0; k < ring[j].size(); ++k) {
          out[i + n0 * (j + maxPoints * k)] = ring[j][k].get<double>();
        }
      }
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["points"] = static_cast<double>(out.size());
}

// A fresh vector per walk, as a new wave is fresh memory.
std::vector<double> CollectFresh(const zep::Json& element) {
  std::vector<double> out;
  Collect(element, out);
  return out;
}

// The module and the fresh-vector walk, interleaved in every iteration.
void GetValueWaveRatio(benchmark::State& state, const Corpus& corpus) {
  const auto getValue = zepbench::RunnerOf("JSONZEP_GetValue");
  Handle path = zepbench::TextHandle(corpus.path);
  zep::GetValueRecord record = WaveRecordOf(corpus, path);
  const zep::Json& element = StoredElement(corpus.id, corpus.path.c_str());
  zepbench::Interleaved(
      state,
      [&] {
        if (getValue(&record) != 0) throw std::runtime_error("JSONZEP_GetValue failed");
      },
      [&] { benchmark::DoNotOptimize(CollectFresh(element).data()); });
  DisposeHandle(path);
}

void BM_GetValueWaveVsFreshVector_Matrix(benchmark::State& state) {
  GetValueWaveRatio(state, Matrix());
}
BENCHMARK(BM_GetValueWaveVsFreshVector_Matrix)->Unit(benchmark::kMillisecond);

void BM_GetValueWave_Matrix(benchmark::State& state) { GetValueWave(state, Matrix()); }
void BM_PlainLoop_Matrix(benchmark::State& state) { PlainLoop(state, Matrix()); }
void BM_GetValueWave_Canada(benchmark::State& state) { GetValueWave(state, Canada()); }
void BM_PlainLoop_Canada(benchmark::State& state) { PlainLoop(state, Canada()); }
void BM_PlainLoopShaped_Canada(benchmark::State& state) { PlainLoopShaped(state, Canada()); }

BENCHMARK(BM_GetValueWave_Matrix)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainLoop_Matrix)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetValueWave_Canada)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainLoop_Canada)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainLoopShaped_Canada)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
