// One large object changed member by member, as a procedure changes it through the operations,
// in the module's object type against the map the library uses by default. Both are documents
// of the same library, strings and arena (a second alias of the library's value type, in this
// benchmark only, differing in its object type alone), and each step makes the calls the
// operations make on an object:
//   add       200,000 members in shuffled order, each looked for first (AddValue without /O
//             refuses a name that is there) and then added through operator[]
//   replace   every third member's value replaced through operator[] (AddValue /O)
//   find      every member looked for by name (GetValue, GetType and every path's resolution)
//   keys      the names of all members, in order (GetKeys)
//   remove    half the members, in shuffled order, found and erased by name (Remove)
// Every iteration times each step on both sides by turns, on the thread's CPU clock; the
// counters are each step's nanoseconds per member for the module (`*_ns`) and the ratio to the
// map (`*_ratio`). Spread over processes:
//   bench/run-spread 5 9 build/bench/bin/bench_objects --benchmark_repetitions=3
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <new>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "cpu_clock.h"
#include "json/json.h"
#include "json/memory/arena_allocator.h"
#include "json/memory/document_arena.h"

namespace {

using MapJson = nlohmann::basic_json<std::map, std::vector, zep::JsonString, bool, std::int64_t,
                                     std::uint64_t, double, zep::ArenaAllocator>;

constexpr std::size_t kMembers = 200000;

enum Step : std::size_t { kAdd, kReplace, kFind, kKeys, kRemove, kSteps };
constexpr std::array<const char*, kSteps> kStepNames = {"add", "replace", "find", "keys", "remove"};

struct Names {
  std::vector<std::string> added;    // every name, in the order they are added
  std::vector<std::string> removed;  // half of them, in the order they are removed
};

const Names& TheNames() {
  static const Names names = [] {
    Names n;
    for (std::size_t i = 0; i < kMembers; ++i) n.added.push_back("member" + std::to_string(i));
    std::mt19937_64 random(20270104);
    std::shuffle(n.added.begin(), n.added.end(), random);
    n.removed.assign(n.added.begin(), n.added.begin() + kMembers / 2);
    std::shuffle(n.removed.begin(), n.removed.end(), random);
    return n;
  }();
  return names;
}

// Runs every step on a fresh document of type J in an arena of its own, adding each step's
// time to `ns`. What the steps read is summed into `seen`, so that nothing is left out.
template <class J>
void RunSteps(std::array<double, kSteps>& ns, std::size_t& seen) {
  const Names& names = TheNames();
  zep::DocumentArena arena;
  const zep::ArenaScope scope(&arena);
  J document(J::value_t::object);
  ns[kAdd] += zepbench::NanosecondsOf([&] {
    std::int64_t k = 0;
    for (const std::string& name : names.added) {
      const std::string_view key(name);
      if (document.contains(key)) continue;
      document[key] = k++;
    }
  });
  ns[kReplace] += zepbench::NanosecondsOf([&] {
    for (std::size_t i = 0; i < names.added.size(); i += 3) {
      document[std::string_view(names.added[i])] = "replaced";
    }
  });
  ns[kFind] += zepbench::NanosecondsOf([&] {
    for (const std::string& name : names.added) {
      seen += document.find(std::string_view(name)) != document.end() ? 1 : 0;
    }
  });
  ns[kKeys] += zepbench::NanosecondsOf([&] {
    std::vector<std::string> keys;
    keys.reserve(document.size());
    for (const auto& member : document.items()) keys.emplace_back(member.key());
    seen += keys.size();
  });
  ns[kRemove] += zepbench::NanosecondsOf([&] {
    for (const std::string& name : names.removed) {
      const std::string_view key(name);
      if (document.find(key) != document.end()) document.erase(key);
    }
  });
  seen += document.size();
  // The document's memory goes with its arena, as a released document's does: forgotten,
  // not destroyed.
  ::new (static_cast<void*>(&document)) J(nullptr);
}

void BM_ObjectSteps(benchmark::State& state) {
  std::array<double, kSteps> module{};
  std::array<double, kSteps> map{};
  std::size_t seen = 0;
  bool moduleFirst = true;
  for (auto _ : state) {
    if (moduleFirst) {
      RunSteps<zep::Json>(module, seen);
      RunSteps<MapJson>(map, seen);
    } else {
      RunSteps<MapJson>(map, seen);
      RunSteps<zep::Json>(module, seen);
    }
    moduleFirst = !moduleFirst;
  }
  benchmark::DoNotOptimize(seen);
  const double members = static_cast<double>(state.iterations()) * kMembers;
  for (std::size_t s = 0; s < kSteps; ++s) {
    state.counters[std::string(kStepNames[s]) + "_ns"] = module[s] / members;
    state.counters[std::string(kStepNames[s]) + "_ratio"] = module[s] / map[s];
  }
}
BENCHMARK(BM_ObjectSteps)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
