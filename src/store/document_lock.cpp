#include "store/document_lock.h"

#include <chrono>
#include <thread>

#include "store/parking.h"

namespace zep {
namespace {

// The word: readers holding in bits 0-11, readers waiting for their turn in bits 12-23, then
// one bit each. More than 4095 readers of one document at once wait for room.
constexpr uint32_t kReaderOne = 1;
constexpr uint32_t kReadersMask = 0xFFFU;
constexpr uint32_t kWaitingShift = 12;
constexpr uint32_t kWaitingOne = 1U << kWaitingShift;
constexpr uint32_t kWaitingMask = 0xFFFU << kWaitingShift;
constexpr uint32_t kWriter = 1U << 24;
constexpr uint32_t kWriterWaiting = 1U << 25;
// Flips each time a writer's unlock lets the waiting readers in; they watch it change.
constexpr uint32_t kTurn = 1U << 26;
constexpr uint32_t kBias = 1U << 27;
// Someone waits in the word: whoever clears this bit wakes every waiter.
constexpr uint32_t kSleepers = 1U << 28;
// Set while a writer holds the lock if readers were about as it came (in the word or in the
// table, or in the table within the last moments): its unlock gives the bias back, so that
// readers beside a busy writer keep reading on lines of their own between its writes.
constexpr uint32_t kBiasReturns = 1U << 29;

// Holds are as short as one operation, so a waiter spins a while before it sleeps.
constexpr int kSpins = 256;
// A reader that waits briefly for a writer (TryLockSharedSoon) looks at the word once in so
// many rounds of its spin.
constexpr int kRoundsBetweenLooks = 8;
// How long a writer that finds readers about lets them be (some microseconds) before it
// makes readers that come queue behind it; it is never kept out for longer.
constexpr int kPoliteRounds = 512;
// A writer that finds no reader gives the bias back still if it found some within this many
// microseconds: readers between two operations are not gone. A writer alone gives it up once
// they are.
constexpr uint32_t kBiasKept = 200;

uint32_t Microseconds() noexcept {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::microseconds>(now).count());
}

}  // namespace

DocumentLock::ReadToken DocumentLock::LockShared() noexcept {
  ReadToken token;
  uint32_t word = word_.load(std::memory_order_relaxed);
  // Usually nobody else is there: one exchange, and no second reader to offer bias for.
  if ((word & (kBias | kWriter | kWriterWaiting | kReadersMask)) == 0 &&
      word_.compare_exchange_weak(word, word + kReaderOne, std::memory_order_acquire,
                                  std::memory_order_relaxed)) {
    return token;
  }
  if ((word & kBias) != 0 && TryVisible(token)) return token;
  LockSharedSlowly();
  return token;
}

bool DocumentLock::TryLockShared(ReadToken& token) noexcept {
  token = ReadToken();
  uint32_t word = word_.load(std::memory_order_relaxed);
  if ((word & kBias) != 0 && TryVisible(token)) return true;
  while ((word & (kWriter | kWriterWaiting)) == 0 && (word & kReadersMask) != kReadersMask) {
    if (word_.compare_exchange_weak(word, word + kReaderOne, std::memory_order_acquire,
                                    std::memory_order_relaxed)) {
      if ((word & kReadersMask) != 0) OfferBias(word + kReaderOne);
      return true;
    }
  }
  return false;
}

bool DocumentLock::TryLockSharedSoon(ReadToken& token) noexcept {
  return TryLockShared(token) || TryLockSharedAfterWriter(token);
}

// The writer's line is looked at only every few rounds: every look takes it back from the
// writer, whose own changes to it in the meantime (the bias, its unlock) then wait for it.
bool DocumentLock::TryLockSharedAfterWriter(ReadToken& token) noexcept {
  for (int round = 0; round < kSpins; round += kRoundsBetweenLooks) {
    for (int k = 0; k < kRoundsBetweenLooks; ++k) SpinPause();
    if (TryLockShared(token)) return true;
  }
  return false;
}

// The reader shows itself in its slot and then looks at the bias again; a writer takes the
// bias away and then looks at the slots. Both in the one order of sequentially consistent
// operations, so that either the reader sees the bias gone and leaves, or the writer sees it.
bool DocumentLock::TryVisible(ReadToken& token) noexcept {
  VisibleReaders::Slot& slot = VisibleReaders::SlotOf(this);
  const void* empty = nullptr;
  if (!slot.compare_exchange_strong(empty, this, std::memory_order_seq_cst,
                                    std::memory_order_relaxed)) {
    return false;
  }
  if ((word_.load(std::memory_order_seq_cst) & kBias) == 0) {
    slot.store(nullptr, std::memory_order_release);
    return false;
  }
  token.slot_ = &slot;
  return true;
}

void DocumentLock::LockSharedSlowly() noexcept {
  uint32_t word = word_.load(std::memory_order_relaxed);
  for (int round = 0;; ++round) {
    if ((word & (kWriter | kWriterWaiting)) == 0 && (word & kReadersMask) != kReadersMask) {
      if (word_.compare_exchange_weak(word, word + kReaderOne, std::memory_order_acquire,
                                      std::memory_order_relaxed)) {
        if ((word & kReadersMask) != 0) OfferBias(word + kReaderOne);
        return;
      }
    } else if ((word & (kWriter | kWriterWaiting)) == 0 || round < kSpins ||
               (word & kWaitingMask) == kWaitingMask) {
      // No room among the readers, or a writer that may be gone in a moment.
      if (round < kSpins) {
        SpinPause();
      } else {
        std::this_thread::yield();
      }
      word = word_.load(std::memory_order_relaxed);
    } else if (word_.compare_exchange_weak(word, word + kWaitingOne, std::memory_order_relaxed,
                                           std::memory_order_relaxed)) {
      WaitForTurn(word & kTurn);
      return;
    }
  }
}

// The unlock that flips the turn has counted this reader among the holders already.
void DocumentLock::WaitForTurn(uint32_t turn) noexcept {
  uint32_t word = word_.load(std::memory_order_acquire);
  for (int round = 0; (word & kTurn) == turn; ++round) {
    if (round < kSpins) {
      SpinPause();
    } else {
      Sleep(word);
    }
    word = word_.load(std::memory_order_acquire);
  }
}

// Marks the word as having sleepers and waits until it changes; returns early when the word
// was not `seen` any more. Only a clearing of kSleepers is followed by a wake, so the
// sleeper waits on a word with the mark in it.
void DocumentLock::Sleep(uint32_t seen) noexcept {
  if ((seen & kSleepers) == 0) {
    if (!word_.compare_exchange_strong(seen, seen | kSleepers, std::memory_order_relaxed,
                                       std::memory_order_relaxed)) {
      return;
    }
    seen |= kSleepers;
  }
  ParkWhile(word_, seen);
}

// Called by a reader that holds the lock in the word and found another reader there.
void DocumentLock::OfferBias(uint32_t word) noexcept {
  if ((word & (kBias | kWriterWaiting)) != 0) return;
  word_.fetch_or(kBias, std::memory_order_acq_rel);
}

void DocumentLock::UnlockShared(ReadToken token) noexcept {
  if (token.slot_ != nullptr) {
    token.slot_->store(nullptr, std::memory_order_release);
    return;
  }
  const uint32_t word = word_.fetch_sub(kReaderOne, std::memory_order_release);
  if ((word & kReadersMask) == kReaderOne && (word & kSleepers) != 0) {
    word_.fetch_and(~kSleepers, std::memory_order_relaxed);
    WakeAll(word_);
  }
}

bool DocumentLock::Biased() const noexcept {
  return (word_.load(std::memory_order_relaxed) & kBias) != 0;
}

// Readers about when a writer comes get a while before it stops them: writers that follow
// each other closely would otherwise catch every moment without readers, and readers that
// come during each write wait for it, so that a busy writer would take most of their time.
void DocumentLock::GiveReadersAWhile(uint32_t word) const noexcept {
  if ((word & (kReadersMask | kBias)) == 0) return;
  for (int round = 0; round < kPoliteRounds; ++round) SpinPause();
}

// Nobody holds it or reads it: the usual case of a document one thread uses.
void DocumentLock::Lock() noexcept {
  if (!TryLock()) LockAmongOthers();
}

void DocumentLock::LockAmongOthers() noexcept {
  uint32_t word = word_.load(std::memory_order_relaxed);
  const uint32_t returns = (word & kReadersMask) != 0 ? kBiasReturns : 0;
  GiveReadersAWhile(word);
  word = word_.load(std::memory_order_relaxed);
  for (int round = 0;; ++round) {
    if ((word & (kWriter | kReadersMask)) == 0) {
      const uint32_t held = ((word | kWriter) & ~(kWriterWaiting | kBias)) | returns;
      if (word_.compare_exchange_weak(word, held, std::memory_order_seq_cst,
                                      std::memory_order_relaxed)) {
        if (returns != 0) readersSeenAt_ = Microseconds();
        if ((word & kBias) != 0) RevokeBias(returns != 0);
        return;
      }
    } else if ((word & kWriterWaiting) == 0) {
      // From now on readers that come queue behind this writer.
      if (word_.compare_exchange_weak(word, word | kWriterWaiting, std::memory_order_relaxed,
                                      std::memory_order_relaxed)) {
        word |= kWriterWaiting;
      }
    } else {
      if (round < kSpins) {
        SpinPause();
      } else {
        Sleep(word);
      }
      word = word_.load(std::memory_order_relaxed);
    }
  }
}

bool DocumentLock::TryLock() noexcept {
  uint32_t word = word_.load(std::memory_order_relaxed);
  while ((word & (kWriter | kReadersMask | kBias)) == 0) {
    if (word_.compare_exchange_weak(word, (word | kWriter) & ~kWriterWaiting,
                                    std::memory_order_acquire, std::memory_order_relaxed)) {
      return true;
    }
  }
  return false;
}

// The bias is gone from the word, so no new reader shows itself in the table; those that
// did are waited for. The bias comes back at the unlock if readers were about.
void DocumentLock::RevokeBias(bool returns) noexcept {
  if (VisibleReaders::WaitUntilNoneNames(this)) {
    readersSeenAt_ = Microseconds();
  } else if (returns || Microseconds() - readersSeenAt_ >= kBiasKept) {
    return;
  }
  word_.fetch_or(kBiasReturns, std::memory_order_relaxed);
}

void DocumentLock::Unlock() noexcept {
  uint32_t word = word_.load(std::memory_order_relaxed);
  // Nobody waits and no reader was about: the usual case of a document one thread uses.
  if ((word & (kWaitingMask | kBiasReturns | kSleepers)) == 0 &&
      word_.compare_exchange_strong(word, word & ~kWriter, std::memory_order_release,
                                    std::memory_order_relaxed)) {
    return;
  }
  UnlockAmongReaders(word);
}

// Readers that queued while this writer held the lock or waited for it hold it from now on.
// The bias comes back when readers were about, unless another writer waits already.
void DocumentLock::UnlockAmongReaders(uint32_t word) noexcept {
  uint32_t next = 0;
  do {
    next = word & ~(kWriter | kSleepers | kBiasReturns);
    const uint32_t waiting = (word & kWaitingMask) >> kWaitingShift;
    if (waiting != 0) next = ((next & ~kWaitingMask) + waiting * kReaderOne) ^ kTurn;
    if ((word & kWriterWaiting) == 0 && ((word & kBiasReturns) != 0 || waiting != 0)) {
      next |= kBias;
    }
  } while (!word_.compare_exchange_weak(word, next, std::memory_order_release,
                                        std::memory_order_relaxed));
  if ((word & kSleepers) != 0) WakeAll(word_);
}

}  // namespace zep
