// A document's reader-writer lock in eight bytes. Readers share it, a writer holds it alone.
//
// The word counts the readers that hold it and those waiting for their turn, and marks a
// writer holding it, a writer waiting, sleepers to wake, and reader bias. Turns alternate:
// a writer that finds readers about lets them be for some microseconds, then marks itself
// waiting; readers that come after that queue behind it, and its unlock lets all of them in
// at once, before the next writer. So neither side can keep the other out, and a writer
// that changes the document again and again leaves readers most of the time.
//
// Reader bias: when readers meet each other in the word, the lock lets later readers show
// themselves in the process-wide table of visible readers instead (visible_readers.h), on
// cache lines of their own thread, so that many threads reading one document share no
// written cache line. A writer takes the bias away while it holds the lock: it waits until
// the table names the lock no more, and gives the bias back as it unlocks if it found readers
// about (in the table or the word, now or within the last moments), so that readers beside a
// busy writer go on reading on their own lines between its writes; a writer alone gives it
// up. A lock used by one thread at a time never meets a second reader and so never becomes
// biased.
//
// A shared hold is given back with the token its LockShared returned, which says where the
// reader counted itself: the releasing thread need not be the one that took it.
#pragma once

#include <atomic>
#include <cstdint>

#include "store/visible_readers.h"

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
  // Gives up instead of waiting for a writer, one holding the lock or waiting for it.
  bool TryLockShared(ReadToken& token) noexcept;
  // As TryLockShared, but first waits as long as a waiting reader spins for a writer that
  // holds the lock or waits for it; never queues or sleeps.
  bool TryLockSharedSoon(ReadToken& token) noexcept;
  void UnlockShared(ReadToken token) noexcept;

  // Whether readers show themselves in the table now (for tests and benchmarks).
  bool Biased() const noexcept;

  void Lock() noexcept;
  // Gives up instead of waiting, also for a reader-biased lock (its readers are not counted
  // where a try could see them at once).
  bool TryLock() noexcept;
  void Unlock() noexcept;

 private:
  bool TryVisible(ReadToken& token) noexcept;
  bool TryLockSharedAfterWriter(ReadToken& token) noexcept;
  void LockSharedSlowly() noexcept;
  void WaitForTurn(uint32_t turn) noexcept;
  void OfferBias(uint32_t word) noexcept;
  // `returns`: readers were counted in the word as this writer came, and the bias comes back.
  void RevokeBias(bool returns) noexcept;
  void GiveReadersAWhile(uint32_t word) const noexcept;
  void Sleep(uint32_t seen) noexcept;
  void LockAmongOthers() noexcept;
  void UnlockAmongReaders(uint32_t word) noexcept;

  std::atomic<uint32_t> word_{0};
  // The clock's microseconds (wrapping) when a writer last found readers about; read and
  // written by writers only, while they hold the lock.
  uint32_t readersSeenAt_ = 0;
};

static_assert(sizeof(DocumentLock) == 8);

}  // namespace zep
