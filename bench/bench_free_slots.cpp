// The store's free slots (a bitmap with summary words, store/free_slots.h) against the
// obvious alternative, a priority queue of slot numbers with the lowest on top: the churn of
// a store of 100,000 documents where documents are released and new ones take the lowest
// free slot, with few or many slots free at a time. Both sides run the same sequence of
// frees and takes, timed by turns; "ratio" is the bitmap's time over the queue's. The bytes
// each side holds are counters too: the bitmap's grow with the slots, the queue's with the
// most slots free at once.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <queue>
#include <random>
#include <stdexcept>
#include <vector>

#include "interleaved.h"
#include "store/free_slots.h"

namespace {

constexpr std::size_t kSlots = 100000;
constexpr std::size_t kSteps = 200000;

// A step frees `slot`, or with kTake takes the lowest free one.
constexpr std::size_t kTake = SIZE_MAX;

struct Churn {
  std::vector<std::size_t> steps;
  std::size_t mostFree = 0;
};

// Every slot in use at first; `mostFree` of them freed, then, at random, a slot in use is
// freed or the lowest free one taken, keeping at most `mostFree` free. The sequence is worked out
// once, with the lowest taken as a store takes it, so that both sides replay exactly the same.
Churn MakeChurn(std::size_t mostFree) {
  std::mt19937_64 random(42);
  std::vector<std::size_t> inUse(kSlots);
  for (std::size_t s = 0; s < kSlots; ++s) inUse[s] = s;
  std::priority_queue<std::size_t, std::vector<std::size_t>, std::greater<>> free;
  Churn churn;
  for (std::size_t k = 0; k < kSteps; ++k) {
    // Up to `mostFree` free first (a burst of releases), then frees and takes at random.
    const bool burst = k < mostFree;
    const bool take = !burst && (free.size() == mostFree || (!free.empty() && (random() & 1) != 0));
    if (take) {
      inUse.push_back(free.top());
      free.pop();
      churn.steps.push_back(kTake);
    } else {
      const std::size_t at = random() % inUse.size();
      const std::size_t slot = inUse[at];
      inUse[at] = inUse.back();
      inUse.pop_back();
      free.push(slot);
      churn.steps.push_back(slot);
      churn.mostFree = std::max(churn.mostFree, free.size());
    }
  }
  // The slots still free are taken at the end, so that every replay starts from none free.
  for (; !free.empty(); free.pop()) churn.steps.push_back(kTake);
  return churn;
}

void BM_FreeSlotsVsPriorityQueue(benchmark::State& state) {
  const Churn churn = MakeChurn(static_cast<std::size_t>(state.range(0)));
  std::size_t bitmapSum = 0;
  std::size_t queueSum = 0;
  zep::FreeSlots bitmap;
  bitmap.Reserve(kSlots);
  std::vector<std::size_t> storage;
  storage.reserve(churn.mostFree);
  std::priority_queue<std::size_t, std::vector<std::size_t>, std::greater<>> queue(
      std::greater<>{}, std::move(storage));
  auto replayOnBitmap = [&] {
    for (const std::size_t step : churn.steps) {
      if (step == kTake) {
        bitmapSum += bitmap.TakeLowest();
      } else {
        bitmap.Add(step);
      }
    }
  };
  auto replayOnQueue = [&] {
    for (const std::size_t step : churn.steps) {
      if (step == kTake) {
        queueSum += queue.top();
        queue.pop();
      } else {
        queue.push(step);
      }
    }
  };
  zepbench::Interleaved(state, replayOnBitmap, replayOnQueue);
  // Both took the same slots in the same order (the sums of what they took agree).
  if (bitmapSum != queueSum) throw std::logic_error("the two sides took different slots");
  // The bitmap: a bit per slot and a summary word per 64 words below, for every slot made;
  // the queue: a slot number per slot free at once.
  std::size_t bitmapBytes = 0;
  for (std::size_t words = (kSlots + 63) / 64;; words = (words + 63) / 64) {
    bitmapBytes += 8 * words;
    if (words == 1) break;
  }
  state.counters["bitmap_bytes"] = static_cast<double>(bitmapBytes);
  state.counters["queue_bytes"] = static_cast<double>(8 * churn.mostFree);
  state.counters["steps"] = static_cast<double>(churn.steps.size());
}
BENCHMARK(BM_FreeSlotsVsPriorityQueue)
    ->Arg(16)
    ->Arg(1000)
    ->Arg(30000)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
