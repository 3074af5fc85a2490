// A document's reader-writer lock in eight bytes. Readers share it, a writer holds it alone.
//
// Turns are fair and bounded. A writer that comes owns the lock at once unless another
// writer does, or readers have their turn (below); readers that come after it wait for its
// turn, and it waits only for the readers already inside. Its unlock lets every reader that
// waited in at once, unless the writers' turn goes on. Writers that
// find another owning the lock spin a while, then sleep in the order they came; an unlock
// wakes the first of them to try for the lock beside newcomers, and hands it the lock
// outright once it has slept long enough (LockSettings::fairAfterMicroseconds), so that a
// writer's wait is bounded while a lock wanted by more threads than cores keeps its pace.
//
// Turns of readers and of writers: a handover from readers to a writer and back costs some
// microseconds, many reads or changes, so that a writer changing a document back to back
// beside readers of it would keep a few percent of its pace, and they of theirs, were every
// turn one change. A writers' turn lasts LockSettings::writersTurnNanoseconds from the
// writer's owning exchange: an unlock within it, with readers waiting or about, keeps them
// out until the next writer's; readers that come in it wait for its end before they count
// themselves waiting, and end it themselves once it is over and no writer owns the lock. The
// readers' turn begun by the unlock that lets them in lasts readersTurnNanoseconds: a writer that
// comes within it while readers hold the lock (or may, in the table) waits for its end before it
// owns the lock. Readers waiting for a writers' turn do not look at the word until it is over, nor
// a writer at it until the readers' turn is: each look would take the line from the other side in
// the middle of its turn (seven readers counting themselves waiting as a writers' turn began took
// half of what the writer made in it).
//
// Reader bias: when readers meet each other in the word, the lock lets later readers show
// themselves in the process-wide table of visible readers instead (visible_readers.h), on
// cache lines of their own thread, so that many threads reading one document share no
// written cache line. A writer takes the bias away as it takes the lock and waits until the
// table names the lock no more; its unlock gives the bias back if it found readers about
// (in the table or the word, or waiting), so that readers beside a busy writer go on reading
// on their own lines between its writes; a writer alone gives it up.
// A lock used by one thread at a time never meets a second reader and never becomes biased.
//
// A shared hold is given back with the token its LockShared returned, which says where the
// reader counted itself: the releasing thread need not be the one that took it.
//
// ---- The word, field by field (who changes it, and under what) ----
//
//   bits 0-11  readers  Readers holding the lock counted here (not those in the table). +1 by
//                       a reader's exchange that finds no owning writer and room; +n by the
//                       owner's unlock (or a reader ending a writers' turn) for the n readers
//                       that waited; -1 by a reader leaving.
//   bits 12-23 waiting  Readers waiting for the turn after the owning writer. +1 by a
//                       reader's exchange that finds an owner (so never while none owns);
//                       -1 by a reader that gives up before its turn or goes to sleep (under
//                       the bay's mutex); set to 0 by the owner's unlock, which counts them
//                       among the readers, or by a reader ending a writers' turn.
//   bit 24 writer       A writer owns the lock: it holds it, or waits for the readers inside
//                       to leave. Set by an exchange that finds it clear, or left set by an
//                       unlock that hands the lock to a sleeping writer (under the bay's
//                       mutex); cleared by the owner's unlock when no writer sleeps.
//   bit 25 owner asleep The owner sleeps until the readers counted here are 0. Set by the
//                       owner under the bay's mutex; cleared by the reader that leaves last,
//                       under the bay's mutex, as it wakes the owner.
//   bit 26 turn         Flipped by each unlock (or end of a writers' turn) that lets waiting
//                       readers in; a waiting reader holds the lock once it has flipped.
//   bit 27 bias         Readers may show themselves in the table. Set by a reader holding in
//                       the word that met another there (only while neither a writer owns nor
//                       a writers' turn goes on), or by an unlock with readers about; cleared
//                       by the exchange that makes a writer the owner. Never set while a
//                       writer owns.
//   bit 28 sleepers     Writers or readers sleep in the lock's queue (parking.h). Set by a
//                       thread going to sleep, under the bay's mutex; cleared only under it,
//                       by the unlock that wakes the last of them (writers asleep behind one
//                       woken to try keep it set while nobody owns the lock).
//   bit 29 bias returns The owner's unlock gives the bias back. Set by the owner (or by the
//                       unlock that hands it the lock) when readers were about; cleared by
//                       its unlock.
//   bit 30 woken writer A writer woken to try for the lock is on its way: no unlock wakes
//                       another to try until it has looked. Set by the unlock that wakes it,
//                       under the bay's mutex; cleared by that writer alone, in the exchange
//                       that makes it the owner or that marks it asleep again.
//   bit 31 writers' turn No writer owns the lock, but the readers waiting wait still, for the
//                       writer to come next. Set by an owner's unlock without sleepers, with
//                       readers waiting or about (bias returns), within writersTurnNanoseconds
//                       of the turn's start;
//                       cleared by the exchange that makes the next writer the owner (the
//                       turn goes on), or by a waiting reader that ends the turn once it is
//                       over, letting every waiting reader in. Never set while a writer owns
//                       or threads sleep (a reader about to sleep ends the turn instead).
//   Only while a writer owns are waiting, owner asleep and bias returns ever set, and
//   waiting and bias returns in a writers' turn: an owner's unlock clears them, or hands
//   them on with the lock or the turn; a reader ending the turn clears them.
//
// turnSince_ (the clock's nanoseconds, wrapping, when the current turn began) is written by
// a writer as its owning exchange begins a writers' turn, and by whoever lets waiting
// readers in (an unlock, or a reader ending a writers' turn) as their turn begins; read by
// unlocks, waiting readers and coming writers. A hint, relaxed: a stale start makes one turn
// shorter or longer, never lets two sides in at once, which the word alone decides.
//
// ---- What each waiter waits for, and why its turn comes ----
//
//   A reader that finds an owner counts itself waiting and spins until the turn flips (one
//   that waits only briefly takes itself out of the count again if the turn has not come:
//   the exchange that does so fails once the turn has flipped, and then it holds the lock).
//   One that has spun LockSettings::spinNanoseconds takes itself out of the count in the
//   same way as it goes to sleep; the owner's unlock wakes it and it asks afresh. Counted
//   while asleep, it would be let in asleep, and the next writer would wait for it to wake:
//   every turn would last a wake, every reader would sleep through every turn, and the lock
//   would move at the pace of the scheduler. So a reader's turn is the owner's next unlock
//   unless the owner holds the lock longer than a spin, and then the unlock after the
//   writer that owns it next, if that one is quicker. The
//   owner's unlock flips it and counts the reader a holder in one exchange, so the reader's
//   turn is the owner's next unlock: one writer's hold (and the readers it waited for) at
//   most. The turn cannot flip twice unseen: the next flip needs an owner whose readers are
//   gone, and this reader is among them until it has seen the flip.
//   A writer that finds an owner spins, then sleeps in the queue, in the order writers came.
//   An unlock with a writer asleep picks the first: once it has slept fairAfterMicroseconds
//   (and no lock of its bay was handed on within that time), the unlock leaves the writer
//   bit set and wakes it as the owner, so nobody who comes later can take that turn;
//   otherwise it frees the lock and wakes it to try (unless a writer woken before is still
//   on its way), and a writer that fails sleeps again first in the queue with its first
//   time. So the first sleeper owns the lock within about that time, and a writer with k
//   writers asleep before it within about k times it: the queue never waits on newcomers,
//   which take only turns that no sleeper is owed.
//   In a writers' turn a reader's turn comes at its end: the reader waits it out on the
//   clock, then counts itself waiting as behind any writer; the writer's unlock after the
//   turn's end lets it in, or, with no writer owning the lock, the reader ends the turn
//   itself. The turn lasts writersTurnNanoseconds, which readers spin through before their
//   spin begins.
//   A writer that comes in the readers' turn waits for its end (readersTurnNanoseconds at
//   most), then as any writer does.
//   The owner waits for the readers inside: those in the table (the bias is gone, so no new
//   one shows itself there) and those in the word (no new one counts itself there while it
//   owns). Each is inside one read, so the wait ends within a read.
//   A reader that finds 4,095 readers inside, or 4,095 waiting, waits for room (spinning,
//   then yielding): room comes as readers leave.
//
// ---- Why the memory orders suffice ----
//
//   Taking the lock reads the word with acquire, giving it back writes with release; every
//   change of the word is an exchange, so an unlock's release heads a sequence that each
//   later exchange continues, and whoever takes the lock next synchronises with it. A reader
//   let in by a flip reads the flip with acquire; a writer handed the lock, or a sleeper
//   woken, synchronises through the bay's mutex with the unlock that woke it. A biased reader
//   marks its slot and then reads the bias; a writer clears the bias and then reads the slots;
//   all four are sequentially consistent, so in their one order either the reader sees the
//   bias gone and leaves, or the writer sees the slot and waits.
#pragma once

#include <atomic>
#include <cstdint>

#include "store/lock/visible_readers.h"

namespace zep {

class DocumentLock {
 public:
  // Where a shared hold counted itself: a slot of the table, or the lock's word (null).
  class ReadToken {
   public:
    ReadToken() = default;

   private:
    friend class DocumentLock;
    VisibleReaders::Slot* slot_ = nullptr;
  };

  DocumentLock() = default;
  DocumentLock(const DocumentLock&) = delete;
  DocumentLock& operator=(const DocumentLock&) = delete;

  ReadToken LockShared() noexcept;
  // Gives up instead of waiting for a writer that owns the lock, or for room.
  bool TryLockShared(ReadToken& token) noexcept;
  // As TryLockShared, but waits for the turn after a writer that owns the lock for as long
  // as LockSettings' soonNanoseconds, spinning; never sleeps, and leaves nothing behind
  // when it gives up.
  bool TryLockSharedSoon(ReadToken& token) noexcept;
  void UnlockShared(ReadToken token) noexcept;

  // Whether readers show themselves in the table now (for tests and benchmarks).
  bool Biased() const noexcept;
  // Whether readers are counted waiting for a writer's turn to end (for tests).
  bool ReadersWait() const noexcept;

  void Lock() noexcept;
  // Gives up instead of waiting, also for a reader-biased lock (its readers are not counted
  // where a try could see them at once).
  bool TryLock() noexcept;
  void Unlock() noexcept;

 private:
  bool TryVisible(ReadToken& token) noexcept;
  void LockSharedSlowly() noexcept;
  bool WaitForTurn(uint32_t turn) noexcept;
  bool WaitForTurnBriefly(uint32_t turn) noexcept;
  bool SpinForTurn(uint32_t turn, uint32_t rounds) noexcept;
  void SpinOutWritersTurn() const noexcept;
  void WaitOutTurn(uint32_t length, uint32_t spins) const noexcept;
  bool EndWritersTurn(uint32_t& word) noexcept;
  bool ReadersTurnLasts(uint32_t word) const noexcept;
  void WaitOutReadersTurn() const noexcept;
  void OfferBias(uint32_t word) noexcept;
  void LockAmongOthers() noexcept;
  bool TryOwn(uint32_t& word, uint32_t clears) noexcept;
  void RevokeBias() noexcept;
  void WaitForReadersInside() noexcept;
  void WakeOwner() noexcept;
  void UnlockAmongOthers(uint32_t word) noexcept;
  void UnlockWithSleepers() noexcept;

  std::atomic<uint32_t> word_{0};
  // When the turn of the readers, or of the writers, began (Nanoseconds, wrapping).
  std::atomic<uint32_t> turnSince_{0};
};

static_assert(sizeof(DocumentLock) == 8);

}  // namespace zep
