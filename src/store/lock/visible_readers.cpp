#include "store/lock/visible_readers.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <thread>

#include "store/lock/lock_settings.h"
#include "store/lock/parking.h"

namespace zep {
namespace {

// 256 rows of 16 slots: 32 KiB. A row is two cache lines, the unit in which processors fetch
// neighbouring lines, so that one thread's slots never share a fetch with another's. Tests
// use fewer of them (LockSettings), so that slots are shared as they are among more threads
// than rows or more locks than columns.
constexpr std::size_t kRows = LockSettings::kMostRows;
constexpr std::size_t kColumns = LockSettings::kMostColumns;
static_assert((kRows & (kRows - 1)) == 0 && (kColumns & (kColumns - 1)) == 0);

std::atomic<uint32_t> gRowMask{kRows - 1};
std::atomic<uint32_t> gColumnMask{kColumns - 1};

struct alignas(128) Row {
  std::array<VisibleReaders::Slot, kColumns> slots{};
};

std::array<Row, kRows> gTable{};

std::atomic<uint32_t> gRowsHanded{0};
// The thread's number among those that read biased locks, plus one; 0 until the thread
// first reads one. Its row is that number among the rows in use.
thread_local uint32_t tReaderPlusOne = 0;

std::size_t ThreadRow() noexcept {
  uint32_t reader = tReaderPlusOne;
  if (reader == 0) {
    // Before the thread's first showing of itself in the order of sequentially consistent
    // operations, so that a writer that looks after that sees the row.
    reader = gRowsHanded.fetch_add(1, std::memory_order_seq_cst) + 1;
    tReaderPlusOne = reader;
  }
  return reader - 1;
}

// Spreads the bits of an address, so that locks a few records apart land in different columns.
uint64_t Mix(const void* lock) noexcept {
  auto x = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(lock));
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  return x;
}

std::size_t ColumnOf(uint64_t mixed) noexcept {
  return (mixed >> 40) & gColumnMask.load(std::memory_order_relaxed);
}

std::size_t RowMask() noexcept { return gRowMask.load(std::memory_order_relaxed); }

// The rows a lock's readers can have shown themselves in: one per thread that ever read a
// biased lock (from the lock's first row on), so that a writer looks at as many lines as
// there are reading threads rather than at the whole table. Sequentially consistent with
// the handing out of rows and with the bias's removal, which a new reader's row precedes.
std::size_t RowsInUse() noexcept {
  return std::min<std::size_t>(gRowsHanded.load(std::memory_order_seq_cst), RowMask() + 1);
}

}  // namespace

VisibleReaders::Slot& VisibleReaders::SlotOf(const void* lock) noexcept {
  const uint64_t mixed = Mix(lock);
  // Consecutive rows for consecutive threads, starting where the lock says: the threads of
  // one lock never share a row until there are more of them than rows.
  const std::size_t row = (ThreadRow() + mixed) & RowMask();
  return gTable[row].slots[ColumnOf(mixed)];
}

bool VisibleReaders::WaitUntilNoneNames(const void* lock) noexcept {
  const uint64_t mixed = Mix(lock);
  const std::size_t column = ColumnOf(mixed);
  const std::size_t rows = RowsInUse();
  bool found = false;
  const std::size_t mask = RowMask();
  const uint32_t spins = lock_timing::SlotSpinRounds();
  for (std::size_t r = 0; r < rows; ++r) {
    const Slot& slot = gTable[(r + mixed) & mask].slots[column];
    // A reader there is inside one operation's read: short, so spun for before yielding.
    for (uint32_t round = 0; slot.load(std::memory_order_seq_cst) == lock; ++round) {
      found = true;
      if (round < spins) {
        SpinPause();
      } else {
        std::this_thread::yield();
      }
    }
  }
  return found;
}

uint32_t VisibleReaders::Rows() noexcept { return gRowMask.load(std::memory_order_relaxed) + 1; }
uint32_t VisibleReaders::Columns() noexcept {
  return gColumnMask.load(std::memory_order_relaxed) + 1;
}

void VisibleReaders::SetShape(uint32_t rows, uint32_t columns) noexcept {
  gRowMask.store(rows - 1, std::memory_order_relaxed);
  gColumnMask.store(columns - 1, std::memory_order_relaxed);
}

}  // namespace zep
