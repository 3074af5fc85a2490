// Where readers of a reader-biased document lock show themselves instead of in the lock's own
// word. Threads that read one document would otherwise all write the one cache line of its
// lock twice per operation, and moving that line from core to core costs more than the read.
// The table is one for the process: a reader writes the lock's address into the slot of its
// thread and that lock, on a line no other thread of that lock uses; a writer looks in the
// one column where the lock can be named, in the rows of the threads that have read biased
// locks, and waits until no slot names it.
#pragma once

#include <atomic>
#include <cstdint>

namespace zep {

class VisibleReaders {
 public:
  using Slot = std::atomic<const void*>;

  // The slot in which the calling thread shows itself reading `lock`. Every thread's slots
  // for one lock lie on lines of their own (up to as many threads as the table has rows);
  // two locks of one thread, or threads beyond the rows, may share a slot, and whoever then
  // finds it taken counts itself in the lock's word instead.
  static Slot& SlotOf(const void* lock) noexcept;

  // Returns once no slot names `lock`: every reader that showed itself there has left; true
  // if one had. The caller has made sure that no new reader shows itself for `lock`.
  static bool WaitUntilNoneNames(const void* lock) noexcept;

  // The rows and columns in use (powers of two, within the table's room), set through
  // LockSettings while no lock is in use.
  static uint32_t Rows() noexcept;
  static uint32_t Columns() noexcept;
  static void SetShape(uint32_t rows, uint32_t columns) noexcept;
};

}  // namespace zep
