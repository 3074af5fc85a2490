// Which slot holds the document of an id: a flat table with open addressing, each entry the
// low half of an id beside a slot number, eight bytes where a node of a hash map with its
// bucket took about forty. Ids are issued in increasing order, and a multiplicative hash
// spreads consecutive numbers evenly over the table, so a run of probes stays short.
// Finding, adding and removing take constant time on average; the table doubles when it is
// seven eighths full. Callers hold the store's registry lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace zep {

class IdIndex {
 public:
  // Slot numbers are kept in 32 bits: four thousand million documents, far beyond any
  // memory they would need.
  static constexpr std::size_t kMostSlots = std::size_t{UINT32_MAX} - 1;

  // Makes room for one entry more than the index holds, so that the next Add cannot fail.
  // Raises std::bad_alloc, and then the index is as it was.
  void ReserveOneMore();
  // Indexes `slot` (below kMostSlots) under `id`; room for it was reserved.
  void Add(uint64_t id, std::size_t slot) noexcept;
  // Forgets the entry of `slot` under `id`, if there is one.
  void Remove(uint64_t id, std::size_t slot) noexcept;
  std::size_t Size() const noexcept { return count_; }

  // The lowest slot indexed under `id` of which `holdsId(slot)` says it holds that id: only
  // the low half of each id is kept, so the caller's records settle it. Once ids may repeat
  // (the counter has wrapped) every candidate is asked; before, the first one answers.
  template <class HoldsId>
  std::optional<std::size_t> FindLowest(uint64_t id, bool idsMayRepeat,
                                        const HoldsId& holdsId) const {
    if (count_ == 0) return std::nullopt;
    const auto low = static_cast<uint32_t>(id);
    std::optional<std::size_t> lowest;
    for (std::size_t i = Home(low); entries_[i].slotPlusOne != 0; i = Next(i)) {
      if (entries_[i].idLow != low) continue;
      const std::size_t slot = entries_[i].slotPlusOne - 1;
      if (!holdsId(slot)) continue;
      if (!idsMayRepeat) return slot;
      if (!lowest || slot < *lowest) lowest = slot;
    }
    return lowest;
  }

 private:
  struct Entry {
    uint32_t idLow = 0;
    uint32_t slotPlusOne = 0;  // 0: the entry is empty
  };

  // Where the probes for an id begin: the top bits of the id's low half times 2^64 / phi.
  std::size_t Home(uint32_t idLow) const noexcept {
    return static_cast<std::size_t>((uint64_t{idLow} * 0x9E3779B97F4A7C15ULL) >> shift_);
  }
  std::size_t Next(std::size_t i) const noexcept { return (i + 1) & (entries_.size() - 1); }
  void Insert(Entry entry) noexcept;

  std::vector<Entry> entries_;  // a power of two of them, or none
  std::size_t count_ = 0;
  unsigned shift_ = 64;  // 64 less the bits of the table's size
};

}  // namespace zep
