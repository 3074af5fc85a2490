#include "store/id_index.h"

#include <bit>
#include <utility>

namespace zep {
namespace {

constexpr std::size_t kSmallestTable = 16;

}  // namespace

void IdIndex::ReserveOneMore() {
  const std::size_t size = entries_.size();
  // Seven eighths full at most, so that every run of probes ends at an empty entry.
  if ((count_ + 1) * 8 <= size * 7) return;
  const std::size_t grown = size == 0 ? kSmallestTable : size * 2;
  // The new table is the only allocation: once it is made nothing can fail.
  const std::vector<Entry> old = std::exchange(entries_, std::vector<Entry>(grown));
  shift_ = 64 - static_cast<unsigned>(std::countr_zero(grown));
  for (const Entry& entry : old) {
    if (entry.slotPlusOne != 0) Insert(entry);
  }
}

void IdIndex::Insert(Entry entry) noexcept {
  std::size_t i = Home(entry.idLow);
  while (entries_[i].slotPlusOne != 0) i = Next(i);
  entries_[i] = entry;
}

void IdIndex::Add(uint64_t id, std::size_t slot) noexcept {
  Insert({static_cast<uint32_t>(id), static_cast<uint32_t>(slot + 1)});
  ++count_;
}

void IdIndex::Remove(uint64_t id, std::size_t slot) noexcept {
  if (count_ == 0) return;
  const auto low = static_cast<uint32_t>(id);
  const auto slotPlusOne = static_cast<uint32_t>(slot + 1);
  std::size_t hole = Home(low);
  for (; entries_[hole].slotPlusOne != slotPlusOne; hole = Next(hole)) {
    if (entries_[hole].slotPlusOne == 0) return;
  }
  // Entries after the hole move back into it unless that would put them before the entry
  // their probes begin at; then no run of probes crosses an empty entry, with no marks.
  const std::size_t mask = entries_.size() - 1;
  for (std::size_t j = Next(hole); entries_[j].slotPlusOne != 0; j = Next(j)) {
    const std::size_t fromHome = (j - Home(entries_[j].idLow)) & mask;
    if (fromHome >= ((j - hole) & mask)) {
      entries_[hole] = entries_[j];
      hole = j;
    }
  }
  entries_[hole] = Entry{};
  --count_;
}

}  // namespace zep
