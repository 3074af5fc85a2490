// The document arena against the standard library's unsynchronized pool resource, the nearest
// general-purpose tool. Both sides parse the same corpus with the library's own parser into a
// value whose every block comes from their memory, then drop the value without a walk (the
// arena reset, the pool released), by turns in every round on the thread's CPU clock:
//   ratio   pool parse+drop / arena parse+drop   (above 1: the arena is faster)
//   held_vs_arena   what the pool holds from the heap after a parse / the arena's reserved bytes
// Run it for the spread over several processes:
//   bench/run-spread 5 9 build/bench/bin/bench_pool_resource --benchmark_repetitions=3
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <memory>
#include <memory_resource>
#include <new>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench_support.h"
#include "interleaved.h"
#include "json/json.h"
#include "json/memory/arena_allocator.h"
#include "json/memory/document_arena.h"

namespace {

// The pool's upstream: the heap, with a count of what the pool holds from it.
class CountedHeap : public std::pmr::memory_resource {
 public:
  std::size_t held = 0;

 private:
  void* do_allocate(std::size_t bytes, std::size_t alignment) override {
    void* block = std::pmr::new_delete_resource()->allocate(bytes, alignment);
    held += bytes;
    return block;
  }
  void do_deallocate(void* block, std::size_t bytes, std::size_t alignment) override {
    held -= bytes;
    std::pmr::new_delete_resource()->deallocate(block, bytes, alignment);
  }
  bool do_is_equal(const memory_resource& other) const noexcept override { return this == &other; }
};

// The pool the allocators below serve, as the arena's serve the current arena.
std::pmr::memory_resource* currentPool = nullptr;

// The arena allocator's twin, stateless, serving the pool. Not the standard polymorphic
// allocator: that one constructs every value with the allocator passed on, which the
// library's value does not take.
template <class T>
class PoolAllocator {
 public:
  using value_type = T;
  PoolAllocator() noexcept = default;
  template <class U>
  PoolAllocator(const PoolAllocator<U>&) noexcept {}  // NOLINT(google-explicit-constructor)
  T* allocate(std::size_t n) {
    return static_cast<T*>(currentPool->allocate(n * sizeof(T), alignof(T)));
  }
  void deallocate(T* block, std::size_t n) noexcept {
    currentPool->deallocate(block, n * sizeof(T), alignof(T));
  }
  friend bool operator==(const PoolAllocator&, const PoolAllocator&) noexcept { return true; }
};

// The module's document type with the pool in place of the arena.
using PoolString = std::basic_string<char, std::char_traits<char>, PoolAllocator<char>>;
using PoolJson = nlohmann::basic_json<std::map, std::vector, PoolString, bool, std::int64_t,
                                      std::uint64_t, double, PoolAllocator>;

void BM_ArenaVsPoolResource(benchmark::State& state, const char* corpus) {
  const std::string text = zepbench::ReadCorpus(corpus);
  auto arena = std::make_unique<zep::DocumentArena>();
  CountedHeap heap;
  std::pmr::unsynchronized_pool_resource pool(&heap);
  currentPool = &pool;
  double poolHeld = 0;
  double arenaHeld = 0;
  zepbench::Interleaved(
      state,
      [&] {
        PoolJson value = PoolJson::parse(text);
        benchmark::DoNotOptimize(value);
        poolHeld = static_cast<double>(heap.held);
        new (&value) PoolJson();  // forgotten: it goes with the pool
        pool.release();
      },
      [&] {
        const zep::ArenaScope scope(arena.get());
        zep::Json value = zep::Json::parse(text);
        benchmark::DoNotOptimize(value);
        arenaHeld = static_cast<double>(arena->ReservedBytes());
        new (&value) zep::Json();  // forgotten: it goes with the arena
        arena->Reset();
      });
  currentPool = nullptr;
  state.counters["held_vs_arena"] = poolHeld / arenaHeld;
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

const int kRegistered = [] {
  for (const char* corpus : {"canada.json", "citm_catalog.json", "twitter.json", "mesh.json"}) {
    benchmark::RegisterBenchmark((std::string("ArenaVsPoolResource/") + corpus).c_str(),
                                 BM_ArenaVsPoolResource, corpus)
        ->Unit(benchmark::kMillisecond);
  }
  return 0;
}();

}  // namespace

BENCHMARK_MAIN();
