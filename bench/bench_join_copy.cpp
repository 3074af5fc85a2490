// The deep copy of AddValue /JOIN (json/lifetime/copy_value.h: each container made empty with its
// room and filled child by child, so that a copy running out of memory part way can be taken apart
// without allocating) against the library's own copy, which it replaced. Each corpus is read
// into a document's memory once, by the module's reader, so that its objects lie as a parsed
// document's do (flat, json/sorted_members.h); every iteration copies it into a fresh arena
// both ways, by turns (interleaved.h), and drops each copy with its arena, as a released
// document goes.
//   ratio  CopyValue / the library's copy (CPU time)
// Run pinned, over several processes, for the spread:
//   bench/run-spread 5 9 build/bench/bin/bench_join_copy --benchmark_repetitions=3
#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>
#include <utility>

#include "bench_support.h"
#include "interleaved.h"
#include "json/json.h"
#include "json/lifetime/copy_value.h"
#include "json/lifetime/forget_value.h"
#include "json/memory/arena_allocator.h"
#include "json/memory/document_arena.h"
#include "json/reading/front_end.h"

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
  const std::string text = zepbench::ReadCorpus(corpus);
  zep::ParsedDocument parsed = std::move(zep::ReadJsonText(text).value());
  zep::Json& source = parsed.value;
  const std::size_t depth = parsed.depth;
  zep::DocumentArena copyArena;
  zepbench::Interleaved(
      state,
      [&] {
        CopyAndDrop(copyArena, source,
                    [depth](const zep::Json& s) { return zep::CopyValue(s, depth); });
      },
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
