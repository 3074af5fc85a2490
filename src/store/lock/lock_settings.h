// How long the document locks' waiters spin before they sleep, how long the turns of readers
// and writers last, and the shape of the table of visible readers: one set for the process.
//
// Every wait is a time. A spin is counted in rounds of the spin hint, whose length differs
// tenfold between processors (about 35 ns on some, 3 on others), so the rounds a time takes
// are measured once, the first time a lock waits, and every time below is turned into rounds
// by that measurement. A spin whose rounds wait for a line another core is writing lasts
// longer than its time; none lasts shorter.
//
// Tests change the settings to force the paths that a busy process takes rarely: a spin of 0
// sleeps at once, a table of one row makes every thread share a row, one column puts every
// lock of a thread on one slot. They are changed only while no document lock is held or
// waited for: a writer looks for a lock's readers where the settings of the moment say
// readers show themselves.
#pragma once

#include <cstdint>

namespace zep {

struct LockSettings {
  // How long a waiter spins before it sleeps: a writer for the writer that holds the lock,
  // a reader for its turn after a writer, a writer for the readers inside to leave. Holds
  // last one operation, usually below a microsecond: a waiter that spins this long has met
  // a holder that was descheduled, and sleeping gives it the processor.
  uint32_t spinNanoseconds = 10'000;
  // How long a reader that may wait briefly for a writer (TryLockSharedSoon) waits.
  uint32_t soonNanoseconds = 10'000;
  // How long a writer spins on the slot of one visible reader before it yields the
  // processor to it (that reader is inside one read, and may be descheduled).
  uint32_t slotSpinNanoseconds = 2'000;
  // The first writer asleep is handed the lock by the next unlock once it has slept this
  // long and no lock of its bay was handed on within this time; otherwise it is woken to
  // try for the lock beside the writers that come meanwhile, which keep the lock busy while
  // the woken one gets a processor. So a writer's wait is bounded by this time for each
  // writer asleep before it, and a lock wanted by more threads than there are cores moves
  // at the pace of one wake per turn for at most one turn in each such time.
  uint32_t fairAfterMicroseconds = 200;
  // Turns between readers and writers that both keep coming. Handing the lock from readers
  // to a writer and back costs some microseconds (the readers' lines, the table of visible
  // readers, the writer's lines of the document all move between cores), far more than one
  // read or one change of a document. Were every turn one read or one change, either side
  // would keep only a few percent of its pace: so a writers' turn lasts while writers change
  // the document back to back for up to writersTurnNanoseconds, the readers that came
  // meanwhile waiting, and the readers' turn that follows lasts readersTurnNanoseconds
  // before a writer that comes takes the lock from them. Each side keeps about its share of
  // the time less the handovers; 0 makes every turn one hold. Readers waiting for a writers'
  // turn spin through it, and spinNanoseconds more after it, before they sleep: sleeping
  // through turns, every turn would end in wakes.
  uint32_t writersTurnNanoseconds = 7'000;
  uint32_t readersTurnNanoseconds = 24'000;
  // The table of visible readers: rows (threads that can read one lock each on a line of
  // their own) and columns (locks one thread can read at once each on a slot of its own).
  // Powers of two, at most kMostRows and kMostColumns.
  uint32_t tableRows = 256;
  uint32_t tableColumns = 16;

  static constexpr uint32_t kMostRows = 256;
  static constexpr uint32_t kMostColumns = 16;

  // The settings in force, and a change of them (for tests; see above). Values out of range
  // are brought into it.
  static LockSettings Current() noexcept;
  static void Apply(const LockSettings& settings) noexcept;
};

// The settings in the form the locks use them, read on their waiting paths.
namespace lock_timing {
// Rounds of the spin hint (each round one hint and one look at the spun-on word).
uint32_t SpinRounds() noexcept;
uint32_t SoonRounds() noexcept;
uint32_t SlotSpinRounds() noexcept;
uint32_t WritersTurnNanoseconds() noexcept;
uint32_t ReadersTurnNanoseconds() noexcept;
uint32_t FairAfterMicroseconds() noexcept;
}  // namespace lock_timing

}  // namespace zep
