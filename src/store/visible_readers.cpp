#include "store/visible_readers.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <thread>

#include "store/parking.h"

namespace zep {
namespace {

// 256 rows of 16 slots: 32 KiB. A row is two cache lines, the unit in which processors fetch
// neighbouring lines, so that one thread's slots never share a fetch with another's.
constexpr std::size_t kRows = 256;
constexpr std::size_t kColumns = 16;

struct alignas(128) Row {
  std::array<VisibleReaders::Slot, kColumns> slots{};
};

std::array<Row, kRows> gTable{};

std::atomic<uint32_t> gRowsHanded{0};
// The thread's row plus one; 0 until the thread first reads a biased lock.
thread_local uint32_t tRowPlusOne = 0;

std::size_t ThreadRow() noexcept {
  uint32_t row = tRowPlusOne;
  if (row == 0) {
    row = gRowsHanded.fetch_add(1, std::memory_order_relaxed) % kRows + 1;
    tRowPlusOne = row;
  }
  return row - 1;
}

// Spreads the bits of an address, so that locks a few records apart land in different columns.
uint64_t Mix(const void* lock) noexcept {
  auto x = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(lock));
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  return x;
}

std::size_t ColumnOf(uint64_t mixed) noexcept { return (mixed >> 40) % kColumns; }

}  // namespace

VisibleReaders::Slot& VisibleReaders::SlotOf(const void* lock) noexcept {
  const uint64_t mixed = Mix(lock);
  // Consecutive rows for consecutive threads, starting where the lock says: the threads of
  // one lock never share a row until there are more of them than rows.
  const std::size_t row = (ThreadRow() + mixed) % kRows;
  return gTable[row].slots[ColumnOf(mixed)];
}

bool VisibleReaders::AnyNames(const void* lock) noexcept {
  const std::size_t column = ColumnOf(Mix(lock));
  for (const Row& row : gTable) {
    if (row.slots[column].load(std::memory_order_relaxed) == lock) return true;
  }
  return false;
}

void VisibleReaders::WaitUntilNoneNames(const void* lock) noexcept {
  const std::size_t column = ColumnOf(Mix(lock));
  for (Row& row : gTable) {
    // A reader there is inside one operation's read: short, so spun for before yielding.
    for (int spins = 0; row.slots[column].load(std::memory_order_seq_cst) == lock; ++spins) {
      if (spins < 64) {
        SpinPause();
      } else {
        std::this_thread::yield();
      }
    }
  }
}

}  // namespace zep
