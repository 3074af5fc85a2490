// Path tokens made of escapes ("~0", "~1") must cost about what plain tokens of the same
// length cost: decoding and encoding are one pass, so a megabyte token takes milliseconds,
// not the seconds a decoding that moves the rest of the token at every escape takes while it
// holds the store's lock. Each operation runs on a document whose one key is reached by a
// token of escapes only (escaped) and, as the anchor, on a document whose one key is reached
// by a token of plain letters of the same length (plain). Run with random interleaving and
// repetitions and compare escaped with plain of the same operation and size:
//   bench_paths --benchmark_enable_random_interleaving=true --benchmark_repetitions=10
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>

#include "abi/records.h"
#include "bench_support.h"

namespace {

// A path of one token, `bytes` long, and the key it names.
struct OneTokenPath {
  std::string path;
  std::string key;
};

OneTokenPath MakePath(std::size_t bytes, bool escaped) {
  OneTokenPath p{"/", {}};
  while (p.path.size() < bytes + 1) {
    if (escaped) {
      const bool slash = p.key.size() % 3 == 0;
      p.path += slash ? "~1" : "~0";
      p.key += slash ? '/' : '~';
    } else {
      p.path += 'k';
      p.key += 'k';
    }
  }
  return p;
}

struct Fixture {
  OneTokenPath path;
  double id = 0;
  Handle pathHandle = nullptr;
};

// One document per size and kind, holding only the key, kept for the whole run.
const Fixture& FixtureOf(std::size_t bytes, bool escaped) {
  static std::map<std::pair<std::size_t, bool>, Fixture> fixtures;
  const auto key = std::make_pair(bytes, escaped);
  if (const auto found = fixtures.find(key); found != fixtures.end()) return found->second;
  Fixture f;
  f.path = MakePath(bytes, escaped);
  f.id = zepbench::ParseThroughModule("{\"" + f.path.key + "\": 1}");
  f.pathHandle = zepbench::TextHandle(f.path.path);
  return fixtures[key] = f;
}

void Check(int32_t result, const char* operation) {
  if (result != 0) throw std::runtime_error(std::string(operation) + " failed");
}

zep::StringParam Given(Handle h) { return {1, h, 0}; }
zep::NumberParam Given(double x) { return {1, x, 1}; }

void BM_GetType(benchmark::State& state, bool escaped) {
  const Fixture& f = FixtureOf(static_cast<std::size_t>(state.range(0)), escaped);
  const auto run = zepbench::RunnerOf("JSONZEP_GetType");
  zep::PathRecord record{};
  record.jsonId = Given(f.id);
  record.jsonPath = Given(f.pathHandle);
  for (auto _ : state) Check(run(&record), "JSONZEP_GetType");
}

// The value replaced in place, then removed and put back: the changing operations split the
// path themselves and decode its last token.
void BM_AddValueAndRemove(benchmark::State& state, bool escaped) {
  const Fixture& f = FixtureOf(static_cast<std::size_t>(state.range(0)), escaped);
  const auto add = zepbench::RunnerOf("JSONZEP_AddValue");
  const auto remove = zepbench::RunnerOf("JSONZEP_Remove");
  zep::AddValueRecord put{};
  put.o.given = 1;
  put.intIn = Given(2.0);
  put.jsonId = Given(f.id);
  put.jsonPath = Given(f.pathHandle);
  zep::PathRecord take{};
  take.jsonId = Given(f.id);
  take.jsonPath = Given(f.pathHandle);
  for (auto _ : state) {
    Check(add(&put), "JSONZEP_AddValue");
    Check(remove(&take), "JSONZEP_Remove");
    Check(add(&put), "JSONZEP_AddValue");
  }
}

// The key escaped again for /ESC, into a text wave.
void BM_GetKeysEscaped(benchmark::State& state, bool escaped) {
  const Fixture& f = FixtureOf(static_cast<std::size_t>(state.range(0)), escaped);
  const auto run = zepbench::RunnerOf("JSONZEP_GetKeys");
  Handle root = zepbench::TextHandle("");
  zep::GetKeysRecord record{};
  record.esc = Given(1.0);
  record.jsonId = Given(f.id);
  record.jsonPath = Given(root);
  record.dest.given = 1;
  std::snprintf(record.dest.value.name, sizeof record.dest.value.name, "keys");
  for (auto _ : state) Check(run(&record), "JSONZEP_GetKeys");
  DisposeHandle(root);
}

constexpr int64_t kSizes[] = {64 << 10, 256 << 10, 1 << 20};

void Register() {
  for (const bool escaped : {true, false}) {
    const std::string kind = escaped ? "escaped" : "plain";
    for (const int64_t size : kSizes) {
      benchmark::RegisterBenchmark(("GetType/" + kind).c_str(), BM_GetType, escaped)
          ->Arg(size)
          ->Unit(benchmark::kMicrosecond);
      benchmark::RegisterBenchmark(("AddValueAndRemove/" + kind).c_str(), BM_AddValueAndRemove,
                                   escaped)
          ->Arg(size)
          ->Unit(benchmark::kMicrosecond);
      benchmark::RegisterBenchmark(("GetKeysEscaped/" + kind).c_str(), BM_GetKeysEscaped, escaped)
          ->Arg(size)
          ->Unit(benchmark::kMicrosecond);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  Register();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
