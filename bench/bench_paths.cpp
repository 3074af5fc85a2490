// Path tokens made of escapes ("~0", "~1") must cost about what plain tokens of the same
// length cost: decoding and encoding are one pass, so a megabyte token takes milliseconds,
// not the seconds a decoding that moves the rest of the token at every escape takes while it
// holds the store's lock. Each operation runs on a document whose one key is reached by a
// token of escapes only (escaped) and, as the anchor, on a document whose one key is reached
// by a token of plain letters of the same length (plain). Run with random interleaving and
// repetitions and compare escaped with plain of the same operation and size:
//   bench_paths --benchmark_enable_random_interleaving=true --benchmark_repetitions=10
//
// A read resolves its path once: GetType and GetValue /V on a path of seven tokens into
// twitter, timed by turns with one bare resolution of the same path by the library (the pointer
// built from the text, then its strict lookup) in the very document the module stores, and
// with the same operation on the empty path of a document holding that number alone, which costs
// everything but the walk. "ratio" is the operation against the bare resolution; "walk_ratio" is
// what the path adds to the operation (the 7-token run less the empty-path run) against the bare
// resolution:
//   bench_paths --benchmark_filter=SevenTokens --benchmark_repetitions=10
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>

#include "abi/records.h"
#include "bench_support.h"
#include "interleaved.h"
#include "store/document_store.h"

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

constexpr const char* kSevenTokens = "/statuses/7/entities/user_mentions/0/indices/1";

// twitter, and a document holding only the number the seven tokens reach, read at its root.
struct TwitterFixture {
  double id = 0;
  double scalarId = 0;
  Handle path = nullptr;
  Handle root = nullptr;
};

const TwitterFixture& Twitter() {
  static const TwitterFixture fixture = [] {
    TwitterFixture f;
    f.id = zepbench::ParseThroughModule(zepbench::ReadCorpus("twitter.json"));
    f.scalarId = zepbench::ParseThroughModule("13");
    f.path = zepbench::TextHandle(kSevenTokens);
    f.root = zepbench::TextHandle("");
    return f;
  }();
  return fixture;
}

// Runs `read` on the seven-token record and on the empty-path record, by turns with the
// library's bare resolution of the seven tokens in the stored document.
template <typename Record>
void SevenTokensAgainstOneResolution(benchmark::State& state, const char* operation, Record deep,
                                     Record shallow) {
  const TwitterFixture& f = Twitter();
  const auto read = zepbench::RunnerOf(operation);
  const zep::DocumentStore& store = zep::DocumentStore::Instance();
  const zep::Json& stored = store.DocumentAt(store.FindDocument(f.id));
  const std::string pathText = kSevenTokens;
  deep.jsonId = Given(f.id);
  deep.jsonPath = Given(f.path);
  shallow.jsonId = Given(f.scalarId);
  shallow.jsonPath = Given(f.root);
  // Each side runs a batch at a time, so that reading the thread's clock (a system call) is
  // small beside what it times.
  constexpr int kBatch = 64;
  double deepNs = 0, shallowNs = 0, bareNs = 0;
  for (auto _ : state) {
    deepNs += zepbench::NanosecondsOf([&] {
      for (int i = 0; i < kBatch; ++i) Check(read(&deep), operation);
    });
    bareNs += zepbench::NanosecondsOf([&] {
      for (int i = 0; i < kBatch; ++i) {
        const zep::Json& element =
            stored.at(zep::Json::json_pointer(zep::Json::string_t(pathText)));
        benchmark::DoNotOptimize(&element);
      }
    });
    shallowNs += zepbench::NanosecondsOf([&] {
      for (int i = 0; i < kBatch; ++i) Check(read(&shallow), operation);
    });
  }
  const auto n = static_cast<double>(state.iterations() * kBatch);
  state.counters["op_ns"] = deepNs / n;
  state.counters["empty_path_ns"] = shallowNs / n;
  state.counters["bare_ns"] = bareNs / n;
  state.counters["ratio"] = deepNs / bareNs;
  state.counters["walk_ratio"] = (deepNs - shallowNs) / bareNs;
}

void BM_GetTypeSevenTokens(benchmark::State& state) {
  SevenTokensAgainstOneResolution(state, "JSONZEP_GetType", zep::PathRecord{}, zep::PathRecord{});
}

void BM_GetValueSevenTokens(benchmark::State& state) {
  zep::GetValueRecord record{};
  record.v.given = 1;
  SevenTokensAgainstOneResolution(state, "JSONZEP_GetValue", record, record);
}

constexpr int64_t kSizes[] = {64 << 10, 256 << 10, 1 << 20};

void Register() {
  benchmark::RegisterBenchmark("GetType/SevenTokens", BM_GetTypeSevenTokens);
  benchmark::RegisterBenchmark("GetValueV/SevenTokens", BM_GetValueSevenTokens);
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
