// The store's free slots, lowest first: one bit per slot, above them one bit per word of
// the level below telling whether that word holds a free slot, and so on up to one word, so
// that the lowest free slot is found in a few steps however many slots there are, for about
// an eighth of a byte per slot. Not a priority queue of slot numbers: over the churn of a
// store of 100,000 documents (bench_free_slots) a free or a take costs the same as the
// queue's with 16 slots free, half of it with 1,000 free and 0.28 of it with 30,000, in 12.7 KB
// where the queue holds 8 bytes per free slot. Callers hold the store's registry lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zep {

class FreeSlots {
 public:
  // Makes room for slots 0 to `slots` - 1, so that Add cannot fail for any of them. Raises
  // std::bad_alloc, and then the free slots are as they were.
  void Reserve(std::size_t slots);
  bool Empty() const noexcept { return levels_.empty() || levels_.back().front() == 0; }
  // `slot` is free; room for it was reserved.
  void Add(std::size_t slot) noexcept;
  // The lowest free slot, no longer free; there must be one.
  std::size_t TakeLowest() noexcept;

 private:
  // levels_[0] holds a bit per slot; the last level is one word.
  std::vector<std::vector<uint64_t>> levels_;
};

}  // namespace zep
