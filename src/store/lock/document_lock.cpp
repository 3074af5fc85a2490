#include "store/lock/document_lock.h"

#include <chrono>
#include <limits>
#include <mutex>
#include <thread>

#include "store/lock/lock_settings.h"
#include "store/lock/parking.h"

namespace zep {
namespace {

// The word (document_lock.h lists who changes each field, and under what).
constexpr uint32_t kReaderOne = 1;
constexpr uint32_t kReadersMask = 0xFFFU;
constexpr uint32_t kWaitingShift = 12;
constexpr uint32_t kWaitingOne = 1U << kWaitingShift;
constexpr uint32_t kWaitingMask = 0xFFFU << kWaitingShift;
constexpr uint32_t kWriter = 1U << 24;
constexpr uint32_t kOwnerAsleep = 1U << 25;
constexpr uint32_t kTurn = 1U << 26;
constexpr uint32_t kBias = 1U << 27;
constexpr uint32_t kSleepers = 1U << 28;
constexpr uint32_t kBiasReturns = 1U << 29;
constexpr uint32_t kWokenWriter = 1U << 30;
constexpr uint32_t kWritersTurn = 1U << 31;
// Readers neither hold the lock nor count themselves among its holders.
constexpr uint32_t kReadersKeptOut = kWriter | kWritersTurn;

// A reader waiting for a writer looks at the word once in so many rounds of its spin: every
// look takes the line back from the writer, whose own changes to it in the meantime (the
// bias, its unlock, its next lock in its turn) then wait for it.
constexpr uint32_t kRoundsBetweenLooks = 8;

uint32_t Microseconds() noexcept {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::microseconds>(now).count());
}

// Wraps every four seconds: good for the turns, which last microseconds.
uint32_t Nanoseconds() noexcept {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
}

// In a writers' turn no writer owns the lock: readers still wait, for the next writer.
bool WritersTurnWithoutWriter(uint32_t word) noexcept {
  return (word & kReadersKeptOut) == kWritersTurn;
}

// A writer's way to the lock: whether it has slept, since when, and whether it was woken to
// try for the lock (and so owns the mark of a woken writer) without having slept again.
struct WriterWait {
  bool slept = false;
  uint32_t since = 0;
  bool woken = false;
};

// Sleeps in the lock's queue as `kind` while `mustWait(word)`, marking the word with `mark`
// first; both under the bay's mutex, which whoever clears the mark takes before waking, so
// that the wake cannot come between the look and the sleep. True if it slept (and was woken).
template <typename MustWait>
bool SleepWhile(std::atomic<uint32_t>& word, const void* lock, SleeperKind kind, uint32_t mark,
                MustWait mustWait) noexcept {
  ParkingBay& bay = ParkingBay::Of(lock);
  std::unique_lock held = bay.Enter();
  uint32_t seen = word.load(std::memory_order_acquire);
  do {
    if (!mustWait(seen)) return false;
  } while ((seen & mark) == 0 &&
           !word.compare_exchange_weak(seen, seen | mark, std::memory_order_acquire,
                                       std::memory_order_acquire));
  ParkedThread sleeper(lock, kind);
  bay.Sleep(held, sleeper);
  return true;
}

// Sleeps as a writer while another writer owns the lock; true when handed the lock by the
// unlock that woke it, false when woken to try for it (or when no writer owned it by the
// time this one looked under the bay's mutex). A writer woken to try keeps its place: it
// sleeps again first in the queue, with the time it first slept, and clears the mark of a
// woken writer as it does.
bool SleepAsWriter(std::atomic<uint32_t>& word, const void* lock, WriterWait& wait) noexcept {
  ParkingBay& bay = ParkingBay::Of(lock);
  std::unique_lock held = bay.Enter();
  uint32_t seen = word.load(std::memory_order_acquire);
  for (;;) {
    if ((seen & kWriter) == 0) return false;
    const uint32_t marked = (seen | kSleepers) & ~(wait.woken ? kWokenWriter : 0);
    if (marked == seen || word.compare_exchange_weak(seen, marked, std::memory_order_acquire,
                                                     std::memory_order_acquire)) {
      break;
    }
  }
  if (!wait.slept) wait.since = Microseconds();
  ParkedThread sleeper(lock, SleeperKind::kWriter, wait.since);
  bay.Sleep(held, sleeper, /*first=*/wait.slept);
  wait.slept = true;
  wait.woken = !sleeper.handed;
  return sleeper.handed;
}

// The word after the owner's unlock: the readers that waited hold the lock, on a new turn;
// the lock is handed to a sleeping writer (`handed`) or free; the bias comes back when
// readers were about and no writer takes over. The sleepers' mark is the caller's to set.
uint32_t AfterUnlock(uint32_t word, bool handed) noexcept {
  uint32_t next = word & ~(kWriter | kBiasReturns | kSleepers | kWritersTurn);
  const uint32_t waiting = (word & kWaitingMask) >> kWaitingShift;
  if (waiting != 0) next = ((next & ~kWaitingMask) + waiting * kReaderOne) ^ kTurn;
  const bool readersAbout = waiting != 0 || (word & kBiasReturns) != 0;
  if (handed) {
    next |= kWriter | (readersAbout ? kBiasReturns : 0);
  } else if (readersAbout) {
    next |= kBias;
  }
  return next;
}

}  // namespace

DocumentLock::ReadToken DocumentLock::LockShared() noexcept {
  ReadToken token;
  uint32_t word = word_.load(std::memory_order_relaxed);
  // Usually nobody else is there: one exchange, and no second reader to offer bias for.
  if ((word & (kBias | kReadersKeptOut | kReadersMask)) == 0 &&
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
  while ((word & kReadersKeptOut) == 0 && (word & kReadersMask) != kReadersMask) {
    if (word_.compare_exchange_weak(word, word + kReaderOne, std::memory_order_acquire,
                                    std::memory_order_relaxed)) {
      if ((word & kReadersMask) != 0) OfferBias(word + kReaderOne);
      return true;
    }
  }
  return false;
}

// A reader that finds a writer owning the lock (or the writers' turn) waits the turn out, then
// counts itself waiting, so that the writer's unlock lets it in with the others; if its turn
// has not come within the time, it takes itself out of the count again (which it can as long
// as the turn has not flipped).
bool DocumentLock::TryLockSharedSoon(ReadToken& token) noexcept {
  if (TryLockShared(token)) return true;
  uint32_t word = word_.load(std::memory_order_relaxed);
  if ((word & kReadersKeptOut) != 0) {
    SpinOutWritersTurn();
    if (TryLockShared(token)) return true;
    word = word_.load(std::memory_order_relaxed);
  }
  while ((word & kReadersKeptOut) != 0 && (word & kWaitingMask) != kWaitingMask) {
    if (word_.compare_exchange_weak(word, word + kWaitingOne, std::memory_order_relaxed,
                                    std::memory_order_relaxed)) {
      return WaitForTurnBriefly(word & kTurn);
    }
  }
  return TryLockShared(token);
}

bool DocumentLock::WaitForTurnBriefly(uint32_t turn) noexcept {
  if (SpinForTurn(turn, lock_timing::SoonRounds())) return true;
  uint32_t word = word_.load(std::memory_order_acquire);
  while ((word & kTurn) == turn) {
    // A writers' turn whose writers are gone is this reader's to end, not to give up on.
    if (WritersTurnWithoutWriter(word)) {
      if (EndWritersTurn(word)) return true;
      continue;
    }
    if (word_.compare_exchange_weak(word, word - kWaitingOne, std::memory_order_acquire,
                                    std::memory_order_acquire)) {
      return false;
    }
  }
  return true;
}

// True once the turn has flipped (the reader holds the lock), spinning until the writers'
// turn is over and `rounds` more at most. Until the writers' turn is over the reader does not look
// at the word at all: each look would take its line from the writer, whose next lock and unlock
// would then wait for the line to come back, and seven readers looking took two thirds of a
// writer's pace. Once it is over, a writers' turn in which no writer owns the lock is the reader's
// to end: it holds the lock then with every reader that waited.
bool DocumentLock::SpinForTurn(uint32_t turn, uint32_t rounds) noexcept {
  SpinOutWritersTurn();
  for (uint32_t round = 0; round < rounds; round += kRoundsBetweenLooks) {
    uint32_t word = word_.load(std::memory_order_acquire);
    if ((word & kTurn) != turn) return true;
    if (WritersTurnWithoutWriter(word) && EndWritersTurn(word)) return true;
    for (uint32_t k = 0; k < kRoundsBetweenLooks; ++k) SpinPause();
  }
  return false;
}

// A reader that finds writers having the lock waits for their turn to end on lines of its
// own (the clock) before it counts itself waiting in the word: a writers' turn meets no
// reader's exchange, each of which would take the word's line from the writer in the middle of
// its changes.
// Its wait is short (the writers' turn), so it never yields.
void DocumentLock::SpinOutWritersTurn() const noexcept {
  WaitOutTurn(lock_timing::WritersTurnNanoseconds(), std::numeric_limits<uint32_t>::max());
}

// Waits until the turn begun at turnSince_ has lasted `length` nanoseconds, looking at the
// clock, never at the word; past `spins` rounds it yields the processor between looks.
void DocumentLock::WaitOutTurn(uint32_t length, uint32_t spins) const noexcept {
  const uint32_t since = turnSince_.load(std::memory_order_relaxed);
  for (uint32_t round = 0; Nanoseconds() - since < length; round += kRoundsBetweenLooks) {
    if (round < spins) {
      for (uint32_t k = 0; k < kRoundsBetweenLooks; ++k) SpinPause();
    } else {
      std::this_thread::yield();
    }
  }
}

// `word`: a writers' turn without a writer. Lets every waiting reader in as an owner's unlock
// would, and begins the readers' turn; false (and `word` as it is now) if the word changed.
bool DocumentLock::EndWritersTurn(uint32_t& word) noexcept {
  const uint32_t now = Nanoseconds();
  if (!word_.compare_exchange_strong(word, AfterUnlock(word, false) | (word & kSleepers),
                                     std::memory_order_acquire, std::memory_order_acquire)) {
    return false;
  }
  turnSince_.store(now, std::memory_order_relaxed);
  return true;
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

// Counts itself in the word: as a holder when no writer owns the lock, as waiting for the
// turn after the writer when one does; waits for room when either count is full.
void DocumentLock::LockSharedSlowly() noexcept {
  const uint32_t spins = lock_timing::SpinRounds();
  uint32_t word = word_.load(std::memory_order_relaxed);
  if ((word & kReadersKeptOut) != 0) {
    SpinOutWritersTurn();
    word = word_.load(std::memory_order_relaxed);
  }
  for (uint32_t round = 0;; ++round) {
    if ((word & kReadersKeptOut) == 0 && (word & kReadersMask) != kReadersMask) {
      if (word_.compare_exchange_weak(word, word + kReaderOne, std::memory_order_acquire,
                                      std::memory_order_relaxed)) {
        if ((word & kReadersMask) != 0) OfferBias(word + kReaderOne);
        return;
      }
      continue;
    }
    if ((word & kReadersKeptOut) != 0 && (word & kWaitingMask) != kWaitingMask) {
      if (word_.compare_exchange_weak(word, word + kWaitingOne, std::memory_order_relaxed,
                                      std::memory_order_relaxed)) {
        if (WaitForTurn(word & kTurn)) return;
        word = word_.load(std::memory_order_relaxed);
      }
      continue;
    }
    if (round < spins) {
      SpinPause();
    } else {
      std::this_thread::yield();
    }
    word = word_.load(std::memory_order_relaxed);
  }
}

// The unlock that flips the turn has counted this reader among the holders already: true.
// A reader that has spun long enough takes itself out of the count as it goes to sleep
// (false once woken: it asks for the lock afresh). Counted asleep, it would be let in by
// the unlock and the next writer would wait for it to wake and run: each turn would last a
// wake, readers would sleep through every turn, and the lock would move at that pace.
// A writers' turn without a writer is ended rather than slept through: no unlock would come
// to wake the reader.
bool DocumentLock::WaitForTurn(uint32_t turn) noexcept {
  if (SpinForTurn(turn, lock_timing::SpinRounds())) return true;
  ParkingBay& bay = ParkingBay::Of(this);
  std::unique_lock held = bay.Enter();
  uint32_t word = word_.load(std::memory_order_acquire);
  for (;;) {
    if ((word & kTurn) != turn) return true;
    if (WritersTurnWithoutWriter(word)) {
      if (EndWritersTurn(word)) return true;
      continue;
    }
    if (word_.compare_exchange_weak(word, (word - kWaitingOne) | kSleepers,
                                    std::memory_order_acquire, std::memory_order_acquire)) {
      break;
    }
  }
  ParkedThread sleeper(this, SleeperKind::kReader);
  bay.Sleep(held, sleeper);
  return false;
}

// Called by a reader that holds the lock in the word and found another reader there. An
// exchange, so that the bias never comes on while a writer owns the lock or readers wait for one.
void DocumentLock::OfferBias(uint32_t word) noexcept {
  while ((word & (kBias | kReadersKeptOut)) == 0) {
    if (word_.compare_exchange_weak(word, word | kBias, std::memory_order_acq_rel,
                                    std::memory_order_relaxed)) {
      return;
    }
  }
}

void DocumentLock::UnlockShared(ReadToken token) noexcept {
  if (token.slot_ != nullptr) {
    token.slot_->store(nullptr, std::memory_order_release);
    return;
  }
  const uint32_t word = word_.fetch_sub(kReaderOne, std::memory_order_release);
  if ((word & kReadersMask) == kReaderOne && (word & kOwnerAsleep) != 0) WakeOwner();
}

// The last reader inside has left a writer that sleeps until it does.
void DocumentLock::WakeOwner() noexcept {
  ParkingBay& bay = ParkingBay::Of(this);
  const std::unique_lock held = bay.Enter();
  word_.fetch_and(~kOwnerAsleep, std::memory_order_relaxed);
  if (ParkedThread* owner = bay.First(this, SleeperKind::kDrainer)) bay.Wake(*owner);
}

bool DocumentLock::Biased() const noexcept {
  return (word_.load(std::memory_order_relaxed) & kBias) != 0;
}

bool DocumentLock::ReadersWait() const noexcept {
  return (word_.load(std::memory_order_relaxed) & kWaitingMask) != 0;
}

// Nobody holds it or reads it: the usual case of a document one thread uses.
void DocumentLock::Lock() noexcept {
  if (!TryLock()) LockAmongOthers();
}

// Owns the lock at once when no writer does; otherwise spins, then sleeps until handed the
// lock or woken to try for it.
void DocumentLock::LockAmongOthers() noexcept {
  const uint32_t spins = lock_timing::SpinRounds();
  WriterWait wait;
  uint32_t word = word_.load(std::memory_order_relaxed);
  for (uint32_t round = 0;; ++round) {
    if ((word & kWriter) == 0) {
      if (ReadersTurnLasts(word)) {
        WaitOutReadersTurn();
        word = word_.load(std::memory_order_relaxed);
        continue;
      }
      if (TryOwn(word, wait.woken ? kWokenWriter : 0)) return;
      continue;
    }
    if (round >= spins) {
      if (SleepAsWriter(word_, this, wait)) {
        WaitForReadersInside();
        return;
      }
      round = 0;
    } else {
      SpinPause();
    }
    word = word_.load(std::memory_order_relaxed);
  }
}

// From the owning exchange on, readers that come wait for this writer's turn; it waits for
// those inside (in the table, then in the word). `clears`: the mark of a woken writer, when
// this writer is the one woken.
// A writers' turn begins unless one goes on.
bool DocumentLock::TryOwn(uint32_t& word, uint32_t clears) noexcept {
  const uint32_t returns = (word & kReadersMask) != 0 ? kBiasReturns : 0;
  const uint32_t owned = (((word | kWriter) & ~(kBias | kWritersTurn)) | returns) & ~clears;
  if (!word_.compare_exchange_weak(word, owned, std::memory_order_seq_cst,
                                   std::memory_order_relaxed)) {
    return false;
  }
  if ((word & kWritersTurn) == 0) turnSince_.store(Nanoseconds(), std::memory_order_relaxed);
  if ((word & kBias) != 0) RevokeBias();
  WaitForReadersInside();
  return true;
}

// Readers hold the lock (or may, in the table) in a turn begun less than
// LockSettings::readersTurnNanoseconds ago, when the unlock of a writers' turn let them in.
bool DocumentLock::ReadersTurnLasts(uint32_t word) const noexcept {
  if ((word & kWritersTurn) != 0 || (word & (kReadersMask | kBias)) == 0) return false;
  const uint32_t turn = lock_timing::ReadersTurnNanoseconds();
  return turn != 0 && Nanoseconds() - turnSince_.load(std::memory_order_relaxed) < turn;
}

// Waits until the readers' turn is over, without looking at the word: the readers let in
// change it as they come and go, and every look would take its line from them. Past a spin
// it yields the processor between looks at the clock, as the readers whose turn it is may
// need it on a machine with more threads than cores.
void DocumentLock::WaitOutReadersTurn() const noexcept {
  WaitOutTurn(lock_timing::ReadersTurnNanoseconds(), lock_timing::SpinRounds());
}

bool DocumentLock::TryLock() noexcept {
  uint32_t word = word_.load(std::memory_order_relaxed);
  while ((word & (kWriter | kReadersMask | kBias)) == 0) {
    if (word_.compare_exchange_weak(word, (word | kWriter) & ~kWritersTurn,
                                    std::memory_order_acquire, std::memory_order_relaxed)) {
      return true;
    }
  }
  return false;
}

// The bias is gone from the word, so no new reader shows itself in the table; those that
// did are waited for. The bias comes back at the unlock if readers were about.
void DocumentLock::RevokeBias() noexcept {
  if (VisibleReaders::WaitUntilNoneNames(this)) {
    word_.fetch_or(kBiasReturns, std::memory_order_relaxed);
  }
}

// Readers counted in the word leave within their read; one descheduled there is slept for.
void DocumentLock::WaitForReadersInside() noexcept {
  const auto readersIn = [](uint32_t word) { return (word & kReadersMask) != 0; };
  const uint32_t spins = lock_timing::SpinRounds();
  for (uint32_t round = 0; round < spins; ++round) {
    if (!readersIn(word_.load(std::memory_order_acquire))) return;
    SpinPause();
  }
  while (readersIn(word_.load(std::memory_order_acquire))) {
    SleepWhile(word_, this, SleeperKind::kDrainer, kOwnerAsleep, readersIn);
  }
}

void DocumentLock::Unlock() noexcept {
  uint32_t word = word_.load(std::memory_order_relaxed);
  // Nobody waits and no reader was about: the usual case of a document one thread uses.
  if ((word & (kWaitingMask | kBiasReturns | kSleepers)) == 0 &&
      word_.compare_exchange_strong(word, word & ~kWriter, std::memory_order_release,
                                    std::memory_order_relaxed)) {
    return;
  }
  UnlockAmongOthers(word);
}

// Readers that waited hold the lock from now on, and their turn begins; unless the writers'
// turn goes on, and they wait for the next writer. With nobody asleep no bay is needed: a
// thread going to sleep marks the word first, which makes this exchange fail.
void DocumentLock::UnlockAmongOthers(uint32_t word) noexcept {
  const bool readersAbout = (word & (kWaitingMask | kBiasReturns)) != 0;
  const uint32_t now = readersAbout ? Nanoseconds() : 0;
  const bool turnGoesOn = readersAbout && now - turnSince_.load(std::memory_order_relaxed) <
                                              lock_timing::WritersTurnNanoseconds();
  if (readersAbout && !turnGoesOn) turnSince_.store(now, std::memory_order_relaxed);
  while ((word & kSleepers) == 0) {
    const uint32_t next = turnGoesOn ? (word & ~kWriter) | kWritersTurn : AfterUnlock(word, false);
    if (word_.compare_exchange_weak(word, next, std::memory_order_release,
                                    std::memory_order_relaxed)) {
      return;
    }
  }
  UnlockWithSleepers();
}

// Under the bay's mutex, so that the queue stands still. Every sleeping reader is woken to
// ask for the lock again. The first sleeping writer is handed the lock if it is owed it
// (LockSettings::fairAfterMicroseconds), or else woken to try for it unless another woken
// writer is on its way.
void DocumentLock::UnlockWithSleepers() noexcept {
  ParkingBay& bay = ParkingBay::Of(this);
  const std::unique_lock held = bay.Enter();
  ParkedThread* writer = bay.First(this, SleeperKind::kWriter);
  const uint32_t now = Microseconds();
  const uint32_t fairAfter = lock_timing::FairAfterMicroseconds();
  const bool handOn =
      writer != nullptr && now - writer->since >= fairAfter && now - bay.handedOnAt >= fairAfter;
  if (handOn) bay.handedOnAt = now;
  const bool othersAsleep = writer != nullptr && bay.Next(*writer) != nullptr;
  uint32_t word = word_.load(std::memory_order_relaxed);
  if ((word & kWaitingMask) != 0) turnSince_.store(Nanoseconds(), std::memory_order_relaxed);
  bool wake = false;
  for (;;) {
    wake = writer != nullptr && !handOn && (word & kWokenWriter) == 0;
    const bool stillAsleep = handOn || wake ? othersAsleep : writer != nullptr;
    const uint32_t next = AfterUnlock(word, handOn) | (stillAsleep ? kSleepers : 0) |
                          (wake ? kWokenWriter : word & kWokenWriter);
    if (word_.compare_exchange_weak(word, next, std::memory_order_release,
                                    std::memory_order_relaxed)) {
      break;
    }
  }
  bay.WakeEvery(this, SleeperKind::kReader);
  if (handOn || wake) {
    writer->handed = handOn;
    bay.Wake(*writer);
  }
}

}  // namespace zep
