// The deep copy of AddValue /JOIN (json/lifetime/copy_value.h: each container made empty with its
// room and filled child by child, so that a copy running out of memory part way can be taken apart
// without allocating) against the library's own copy, which it replaced. Each corpus is parsed
// into a document's memory once; every iteration copies it into a fresh arena both ways, by
// turns (interleaved.h), and drops each copy with its arena, as a released document goes.
//   ratio  CopyValue / the library's copy (CPU time)
// Run pinned, over several processes, for the spread:
//   bench/run-spread 5 9 build/bench/bin/bench_join_copy --benchmark_repetitions=3
#include <benchmark/benchmark.h>

#include <string>

#include "bench_support.h"
#include "interleaved.h"
#include "json/json.h"
#include "json/lifetime/copy_value.h"
#include "json/lifetime/forget_value.h"
#include "json/memory/arena_allocator.h"
#include "json/memory/document_arena.h"

namespace {

// A copy made under `arena` and dropped with it, nothing destroyed one by one.
template <typename Copy>
void CopyAndDrop(zep::DocumentArena& arena, const zep::Json& source, Copy copy) {
  {
    const zep::ArenaScope scope(&arena);
    zep::Json copied = copy(source);
    benchmark::DoNotOptimize(copied);
    zep::ForgetValue(copied);
  }
  arena.Reset();
}

void BM_JoinCopy(benchmark::State& state, const std::string& corpus) {
  zep::DocumentArena sourceArena;
  const zep::ArenaScope sourceScope(&sourceArena);
  zep::Json source = zep::Json::parse(zepbench::ReadCorpus(corpus));
  zep::DocumentArena copyArena;
  zepbench::Interleaved(
      state,
      [&] { CopyAndDrop(copyArena, source, [](const zep::Json& s) { return zep::CopyValue(s); }); },
      [&] { CopyAndDrop(copyArena, source, [](const zep::Json& s) { return zep::Json(s); }); });
  zep::ForgetValue(source);
}

BENCHMARK_CAPTURE(BM_JoinCopy, twitter, std::string("twitter.json"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_JoinCopy, citm_catalog, std::string("citm_catalog.json"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_JoinCopy, canada, std::string("canada.json"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_JoinCopy, numbers, std::string("numbers.json"))->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
