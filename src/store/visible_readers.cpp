#include "store/visible_readers.h"

#include <algorithm>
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
    // Before the thread's first showing of itself in the order of sequentially consistent
    // operations, so that a writer that looks after that sees the row.
    row = gRowsHanded.fetch_add(1, std::memory_order_seq_cst) % kRows + 1;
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

// The rows a lock's readers can have shown themselves in: one per thread that ever read a
// biased lock (from the lock's first row on), so that a writer looks at as many lines as
// there are reading threads rather than at the whole table. Sequentially consistent with
// the handing out of rows and with the bias's removal, which a new reader's row precedes.
std::size_t RowsInUse() noexcept {
  return std::min<std::size_t>(gRowsHanded.load(std::memory_order_seq_cst), kRows);
}

}  // namespace

VisibleReaders::Slot& VisibleReaders::SlotOf(const void* lock) noexcept {
  const uint64_t mixed = Mix(lock);
  // Consecutive rows for consecutive threads, starting where the lock says: the threads of
  // one lock never share a row until there are more of them than rows.
  const std::size_t row = (ThreadRow() + mixed) % kRows;
  return gTable[row].slots[ColumnOf(mixed)];
}

bool VisibleReaders::WaitUntilNoneNames(const void* lock) noexcept {
  const uint64_t mixed = Mix(lock);
  const std::size_t column = ColumnOf(mixed);
  const std::size_t rows = RowsInUse();
  bool found = false;
  for (std::size_t r = 0; r < rows; ++r) {
    const Slot& slot = gTable[(r + mixed) % kRows].slots[column];
    // A reader there is inside one operation's read: short, so spun for before yielding.
    for (int spins = 0; slot.load(std::memory_order_seq_cst) == lock; ++spins) {
      found = true;
      if (spins < 64) {
        SpinPause();
      } else {
        std::this_thread::yield();
      }
    }
  }
  return found;
}

}  // namespace zep
