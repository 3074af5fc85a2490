// The document lock on its own, from several threads. Readers and writers touch plain data that
// only the lock orders, so a lapse shows as a wrong count here and as a race under
// ThreadSanitizer. Waiting is shown by events, never by time: a lock that does not wait lets
// a step happen too early, and one that never lets go hangs the test until ctest's timeout.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "store/lock/document_lock.h"
#include "store/lock/lock_settings.h"
#include "store/lock/parking.h"

namespace {

using zep::DocumentLock;
using zep::LockSettings;

// The lock's settings changed for one test, and put back after it.
class ChangedSettings {
 public:
  explicit ChangedSettings(const LockSettings& settings) : before_(LockSettings::Current()) {
    LockSettings::Apply(settings);
  }
  ~ChangedSettings() { LockSettings::Apply(before_); }
  ChangedSettings(const ChangedSettings&) = delete;
  ChangedSettings& operator=(const ChangedSettings&) = delete;

 private:
  LockSettings before_;
};

// Waiters that sleep at once instead of spinning first, so that a test sees them asleep.
LockSettings SleepAtOnce() {
  LockSettings settings = LockSettings::Current();
  settings.spinNanoseconds = 0;
  settings.soonNanoseconds = 0;
  return settings;
}

// Returns once `count` threads sleep on the lock.
void AwaitSleepers(const DocumentLock& lock, std::size_t count) {
  while (zep::ParkingBay::SleepersOf(&lock) < count) std::this_thread::yield();
}

// What happened in which order, written by several threads.
class Events {
 public:
  void Add(const std::string& event) {
    const std::lock_guard guard(mutex_);
    events_.push_back(event);
  }
  std::vector<std::string> Taken() {
    const std::lock_guard guard(mutex_);
    return events_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> events_;
};

// Two readers at once make a lock reader-biased: the second finds the first in the word.
// The bias is held back for a short while after a revocation, so this tries until it holds.
void MakeBiased(DocumentLock& lock) {
  while (!lock.Biased()) {
    const DocumentLock::ReadToken first = lock.LockShared();
    std::thread([&lock] { lock.UnlockShared(lock.LockShared()); }).join();
    lock.UnlockShared(first);
    if (!lock.Biased()) std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
}

// The settings under which readers and writers meet in every phase of each other: as the
// lock comes; waiters that sleep at once, every unlock handing the lock on; one slot in the
// whole table, so that readers of every thread but one count themselves in the word.
struct SettingsCase {
  const char* name;
  LockSettings settings;
};

std::vector<SettingsCase> MeetingCases() {
  LockSettings asleep = SleepAtOnce();
  asleep.fairAfterMicroseconds = 0;
  LockSettings oneSlot = LockSettings::Current();
  oneSlot.tableRows = 1;
  oneSlot.tableColumns = 1;
  LockSettings oneSlotAsleep = asleep;
  oneSlotAsleep.tableRows = 1;
  oneSlotAsleep.tableColumns = 1;
  return {{"as it comes", LockSettings::Current()},
          {"asleep at once, handed on", asleep},
          {"one slot", oneSlot},
          {"one slot, asleep at once", oneSlotAsleep}};
}

// Writers keep two numbers equal and readers check them, with readers many enough that the
// lock becomes biased and writers taking the bias away again and again.
TEST(DocumentLock, ReadersAndWritersExcludeEachOther) {
  for (const SettingsCase& meeting : MeetingCases()) {
    SCOPED_TRACE(meeting.name);
    const ChangedSettings changed(meeting.settings);
    DocumentLock lock;
    long first = 0;
    long second = 0;
    std::atomic<int> torn{0};
    constexpr int kReaders = 6;
    constexpr int kWriters = 3;
    constexpr int kRounds = 3000;
    std::vector<std::thread> threads;
    threads.reserve(kReaders + kWriters);
    for (int t = 0; t < kReaders; ++t) {
      threads.emplace_back([&] {
        for (int k = 0; k < kRounds; ++k) {
          const DocumentLock::ReadToken token = lock.LockShared();
          if (first != second) torn++;
          lock.UnlockShared(token);
        }
      });
    }
    for (int t = 0; t < kWriters; ++t) {
      threads.emplace_back([&] {
        for (int k = 0; k < kRounds; ++k) {
          lock.Lock();
          ++first;
          ++second;
          lock.Unlock();
        }
      });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(first, long{kWriters} * kRounds);
    EXPECT_EQ(second, long{kWriters} * kRounds);
    // A reader or waiter count left behind would keep this writer out for ever.
    lock.Lock();
    lock.Unlock();
  }
}

// A shared hold taken on one thread and given back on another, with the token its taking
// returned, in both places a reader counts itself: afterwards a writer gets the lock.
TEST(DocumentLock, ASharedHoldGivenBackOnAnotherThread) {
  for (const bool biased : {false, true}) {
    DocumentLock lock;
    if (biased) MakeBiased(lock);
    DocumentLock::ReadToken token;
    std::thread([&] { token = lock.LockShared(); }).join();
    EXPECT_EQ(lock.Biased(), biased);
    EXPECT_FALSE(lock.TryLock()) << "held by the reader";
    std::thread([&] { lock.UnlockShared(token); }).join();
    lock.Lock();
    EXPECT_FALSE(lock.Biased()) << "a writer takes the bias away";
    lock.Unlock();
    // And the other way round: taken here, given back by the thread that did not take it.
    token = lock.LockShared();
    std::thread([&] { lock.UnlockShared(token); }).join();
    EXPECT_TRUE(lock.TryLock());
    lock.Unlock();
  }
}

// A writer waits for a reader that showed itself in the table of a biased lock, and for one
// counted in the word.
TEST(DocumentLock, AWriterWaitsForEveryReader) {
  for (const bool biased : {false, true}) {
    DocumentLock lock;
    if (biased) MakeBiased(lock);
    const DocumentLock::ReadToken token = lock.LockShared();
    std::atomic<bool> readerLeft{false};
    std::atomic<bool> writerIn{false};
    bool leftBeforeWriter = false;
    std::thread writer([&] {
      lock.Lock();
      leftBeforeWriter = readerLeft;
      writerIn = true;
      lock.Unlock();
    });
    // The writer is given every chance to get in too early.
    for (int k = 0; k < 200 && !writerIn; ++k) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    readerLeft = true;
    lock.UnlockShared(token);
    writer.join();
    EXPECT_TRUE(leftBeforeWriter) << (biased ? "biased" : "counted in the word");
  }
}

// A writer that found readers gives the bias back as it unlocks, so that readers beside a
// busy writer stay on their own lines; once readers are gone, a writer alone takes it away
// for good (after a short while, so the loop ends within moments).
TEST(DocumentLock, TheBiasOutlivesAWriteAmongReadersButNotTheReaders) {
  DocumentLock lock;
  // Whether the writer looked at the table before the reader left is the scheduler's choice,
  // so the reader holds on a moment after the writer came, and the round is tried again
  // until the writer found it. A lock that never gives the bias back fails every round.
  bool givenBack = false;
  for (int round = 0; round < 50 && !givenBack; ++round) {
    MakeBiased(lock);
    const DocumentLock::ReadToken token = lock.LockShared();
    std::thread writer([&] {
      lock.Lock();
      lock.Unlock();
    });
    while (lock.Biased()) std::this_thread::yield();  // the writer has taken the bias away
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    lock.UnlockShared(token);
    writer.join();
    givenBack = lock.Biased();
  }
  EXPECT_TRUE(givenBack) << "the writer found a reader and gave the bias back";

  while (lock.Biased()) {
    lock.Lock();
    lock.Unlock();
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  EXPECT_TRUE(lock.TryLock()) << "a lock nobody reads is a writer's at once again";
  lock.Unlock();
}

// A reader that may wait a little for a writer gives up while the writer holds on, and then
// neither holds the lock nor is counted in it.
TEST(DocumentLock, AReaderThatWaitsALittleGivesUpOnAWriterThatHoldsOn) {
  for (const bool biased : {false, true}) {
    DocumentLock lock;
    if (biased) MakeBiased(lock);
    lock.Lock();
    bool taken = true;
    std::thread([&] {
      DocumentLock::ReadToken token;
      taken = lock.TryLockSharedSoon(token);
    }).join();
    EXPECT_FALSE(taken) << (biased ? "biased" : "counted in the word");
    lock.Unlock();
    DocumentLock::ReadToken token;
    ASSERT_TRUE(lock.TryLockSharedSoon(token));
    EXPECT_FALSE(lock.TryLock()) << "held by the reader";
    lock.UnlockShared(token);
    EXPECT_TRUE(lock.TryLock()) << "the reader that gave up left nothing behind";
    lock.Unlock();
  }
}

// A reader that waits a little for a writer waits as one of the readers whose turn comes at
// the writer's unlock: it gets in before a writer that was asleep behind the first (and is
// handed the lock by the same unlock).
TEST(DocumentLock, AReaderThatWaitsALittleGetsTheTurnAfterTheWriter) {
  LockSettings settings = SleepAtOnce();
  settings.soonNanoseconds = 1'000'000'000;
  settings.fairAfterMicroseconds = 0;
  const ChangedSettings changed(settings);
  DocumentLock lock;
  Events events;
  lock.Lock();
  std::thread reader([&] {
    DocumentLock::ReadToken token;
    ASSERT_TRUE(lock.TryLockSharedSoon(token));
    events.Add("reader");
    lock.UnlockShared(token);
  });
  // The reader is given every chance to count itself waiting.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::thread writer([&] {
    lock.Lock();
    events.Add("second writer");
    lock.Unlock();
  });
  AwaitSleepers(lock, 1);
  lock.Unlock();
  reader.join();
  writer.join();
  EXPECT_EQ(events.Taken(), (std::vector<std::string>{"reader", "second writer"}));
}

// Readers that keep the lock busy between them at every moment do not keep a writer out,
// and a writer that takes the lock again and again does not keep readers out.
TEST(DocumentLock, NeitherSideStarvesTheOther) {
  DocumentLock lock;
  std::atomic<bool> stop{false};
  std::atomic<int> readers{0};
  std::vector<std::thread> threads;
  threads.reserve(4);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      while (!stop) {
        const DocumentLock::ReadToken token = lock.LockShared();
        // Overlapping holds: this one waits a little for another reader to come in too (not
        // for ever: readers that come after a waiting writer wait for it).
        readers++;
        for (int w = 0; w < 100 && readers.load() < 2; ++w) std::this_thread::yield();
        readers--;
        lock.UnlockShared(token);
      }
    });
  }
  for (int k = 0; k < 200; ++k) {
    lock.Lock();
    lock.Unlock();
  }
  stop = true;
  for (auto& thread : threads) thread.join();

  stop = false;
  std::thread writer([&] {
    while (!stop) {
      lock.Lock();
      lock.Unlock();
    }
  });
  std::vector<std::thread> readersOfAWriter;
  readersOfAWriter.reserve(4);
  for (int t = 0; t < 4; ++t) {
    readersOfAWriter.emplace_back([&] {
      for (int k = 0; k < 200; ++k) lock.UnlockShared(lock.LockShared());
    });
  }
  for (auto& thread : readersOfAWriter) thread.join();
  stop = true;
  writer.join();
}

// Writers asleep get the lock in the order they went to sleep, whether every unlock hands it
// on (a fairness time of 0) or only wakes the first to try for it (a time never reached):
// a writer woken to try keeps its place. A writer that comes after the holder let go, while
// the others take their turns, comes last: it cannot take a sleeper's turn.
TEST(DocumentLock, WritersAsleepTakeTurnsInTheOrderTheySlept) {
  for (const uint32_t fairAfter : {0U, 1'000'000'000U}) {
    SCOPED_TRACE(fairAfter == 0 ? "handed on" : "woken to try");
    LockSettings settings = SleepAtOnce();
    settings.fairAfterMicroseconds = fairAfter;
    const ChangedSettings changed(settings);
    DocumentLock lock;
    Events events;
    lock.Lock();
    constexpr int kSleepers = 6;
    std::vector<std::thread> writers;
    writers.reserve(kSleepers + 1);
    const auto write = [&](int k) {
      lock.Lock();
      events.Add("w" + std::to_string(k));
      lock.Unlock();
    };
    for (int k = 1; k <= kSleepers; ++k) {
      writers.emplace_back(write, k);
      AwaitSleepers(lock, static_cast<std::size_t>(k));
    }
    lock.Unlock();
    if (fairAfter == 0) writers.emplace_back(write, kSleepers + 1);
    for (auto& writer : writers) writer.join();
    std::vector<std::string> expected;
    for (int k = 1; k <= static_cast<int>(writers.size()); ++k) {
      expected.push_back("w" + std::to_string(k));
    }
    EXPECT_EQ(events.Taken(), expected);
  }
}

// A writer owns the lock as it comes and waits only for the reader already inside; a reader
// that comes after it waits for its turn. One still waiting at the writer's unlock is let
// in by it, before a second writer that came meanwhile (and is handed the lock by the same
// unlock). One that had to sleep is woken by that unlock and asks again, after the second
// writer. With the first reader counted in the word and shown in the table.
TEST(DocumentLock, ReadersBehindAWriterWaitForItsTurnAndTheWriterOnlyForThoseInside) {
  for (const bool asleep : {false, true}) {
    for (const bool biased : {false, true}) {
      SCOPED_TRACE(std::string(asleep ? "reader asleep, " : "reader waiting, ") +
                   (biased ? "first reader in the table" : "first reader in the word"));
      LockSettings settings = SleepAtOnce();
      settings.soonNanoseconds = 1'000'000'000;
      settings.fairAfterMicroseconds = 0;
      const ChangedSettings changed(settings);
      DocumentLock lock;
      if (biased) MakeBiased(lock);
      Events events;
      const DocumentLock::ReadToken inside = lock.LockShared();
      std::thread writer([&] {
        lock.Lock();
        events.Add("writer");
        lock.Unlock();
      });
      // The writer owns the lock: no reader gets in any more, not even one that would show
      // itself in the table.
      DocumentLock::ReadToken tried;
      while (lock.TryLockShared(tried)) {
        lock.UnlockShared(tried);
        std::this_thread::yield();
      }
      // The writer sleeps until the reader inside leaves when that reader is in the word;
      // it looks at the table until then otherwise.
      const std::size_t writerAsleep = biased ? 0 : 1;
      AwaitSleepers(lock, writerAsleep);
      std::thread reader([&] {
        DocumentLock::ReadToken token;
        if (asleep) {
          token = lock.LockShared();
        } else {
          ASSERT_TRUE(lock.TryLockSharedSoon(token));
        }
        events.Add("reader");
        lock.UnlockShared(token);
      });
      if (asleep) {
        AwaitSleepers(lock, writerAsleep + 1);
      } else {
        // The reader is given every chance to count itself waiting.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      std::thread second([&] {
        lock.Lock();
        events.Add("second writer");
        lock.Unlock();
      });
      AwaitSleepers(lock, writerAsleep + (asleep ? 2 : 1));
      events.Add("inside leaves");
      lock.UnlockShared(inside);
      writer.join();
      reader.join();
      second.join();
      const std::vector<std::string> expected =
          asleep ? std::vector<std::string>{"inside leaves", "writer", "second writer", "reader"}
                 : std::vector<std::string>{"inside leaves", "writer", "reader", "second writer"};
      EXPECT_EQ(events.Taken(), expected);
    }
  }
}

// A reader that comes while a writer sleeps behind another writer waits for the owner's
// turn only: the unlock that hands the lock to the sleeping writer lets the reader in too,
// and the writer waits for it. And one that comes while that writer holds the lock gets in
// at its unlock.
TEST(DocumentLock, AReaderThatComesWhileAWriterSleepsWaitsForOneTurn) {
  LockSettings settings = SleepAtOnce();
  settings.soonNanoseconds = 1'000'000'000;
  settings.fairAfterMicroseconds = 0;
  const ChangedSettings changed(settings);
  DocumentLock lock;
  Events events;
  std::atomic<bool> writerIn{false};
  std::atomic<bool> writerGoes{false};
  const auto read = [&](const char* name) {
    DocumentLock::ReadToken token;
    ASSERT_TRUE(lock.TryLockSharedSoon(token));
    events.Add(name);
    lock.UnlockShared(token);
  };
  lock.Lock();
  std::thread writer([&] {
    lock.Lock();
    events.Add("writer");
    writerIn = true;
    while (!writerGoes) std::this_thread::yield();
    lock.Unlock();
  });
  AwaitSleepers(lock, 1);
  std::thread reader(read, "reader");
  // The reader is given every chance to count itself waiting.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  lock.Unlock();
  reader.join();
  while (!writerIn) std::this_thread::yield();
  std::thread late(read, "late reader");
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  writerGoes = true;
  writer.join();
  late.join();
  EXPECT_EQ(events.Taken(), (std::vector<std::string>{"reader", "writer", "late reader"}));
}

// A writer that changes the document back to back keeps the lock for its turn: the readers
// that came meanwhile wait until the turn is over, without counting themselves in the lock
// until then, and end it themselves when no writer holds the lock, so that not every change
// costs a handover.
TEST(DocumentLock, AWriterKeepsItsTurnWhileItWritesBackToBack) {
  LockSettings settings = LockSettings::Current();
  settings.spinNanoseconds = 1'000'000'000;
  settings.writersTurnNanoseconds = 100'000'000;
  const ChangedSettings changed(settings);
  DocumentLock lock;
  Events events;
  std::atomic<int> step{0};
  // The writer comes while a reader is inside: its turn begins as it takes the lock.
  const DocumentLock::ReadToken inside = lock.LockShared();
  std::thread writer([&] {
    lock.Lock();
    events.Add("writer");
    step = 1;
    while (step != 2) std::this_thread::yield();
    lock.Unlock();
    EXPECT_TRUE(lock.TryLock()) << "the readers that came wait for the writers' turn";
    events.Add("writer again");
    lock.Unlock();
  });
  DocumentLock::ReadToken tried;
  while (lock.TryLockShared(tried)) {
    lock.UnlockShared(tried);
    std::this_thread::yield();
  }
  lock.UnlockShared(inside);
  while (step != 1) std::this_thread::yield();
  std::thread reader([&] {
    const DocumentLock::ReadToken token = lock.LockShared();
    events.Add("reader");
    lock.UnlockShared(token);
  });
  // The reader is given every chance to come; it waits for the turn's end before it counts
  // itself waiting.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(lock.ReadersWait()) << "a reader waits out a writers' turn on its own";
  step = 2;
  writer.join();
  reader.join();
  EXPECT_EQ(events.Taken(), (std::vector<std::string>{"writer", "writer again", "reader"}));
}

// The readers let in as a writer's turn ends have a turn of their own: a writer that comes
// in it does not shut out the readers that come after it until the turn is over.
TEST(DocumentLock, ReadersLetInHaveATurnOfTheirOwn) {
  LockSettings settings = LockSettings::Current();
  settings.spinNanoseconds = 1'000'000'000;
  settings.writersTurnNanoseconds = 0;
  settings.readersTurnNanoseconds = 100'000'000;
  const ChangedSettings changed(settings);
  DocumentLock lock;
  Events events;
  std::atomic<int> step{0};
  lock.Lock();
  std::thread reader([&] {
    const DocumentLock::ReadToken token = lock.LockShared();
    events.Add("reader");
    step = 1;
    while (step != 2) std::this_thread::yield();
    lock.UnlockShared(token);
  });
  while (!lock.ReadersWait()) std::this_thread::yield();
  lock.Unlock();
  while (step != 1) std::this_thread::yield();
  std::thread writer([&] {
    lock.Lock();
    events.Add("writer");
    lock.Unlock();
  });
  // The writer is given every chance to come.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  DocumentLock::ReadToken late;
  EXPECT_TRUE(lock.TryLockShared(late)) << "still the readers' turn";
  events.Add("late reader");
  lock.UnlockShared(late);
  step = 2;
  reader.join();
  writer.join();
  EXPECT_EQ(events.Taken(), (std::vector<std::string>{"reader", "late reader", "writer"}));
}

// A reader count at its most (4,095 holds in the word): another reader waits for room and
// gets in as one leaves, and a writer waits for them all. Every thread's readers share the
// table's one slot, which the first hold of the holding thread takes, so the other reader
// counts itself in the word too.
TEST(DocumentLock, AFullReaderCountMakesReadersWaitForRoom) {
  LockSettings settings = LockSettings::Current();
  settings.tableRows = 1;
  settings.tableColumns = 1;
  const ChangedSettings changed(settings);
  DocumentLock lock;
  // The first two holds make the lock biased, the third takes the one slot, and every later
  // one counts in the word: 4,095 there.
  constexpr int kHolds = 4096;
  std::vector<DocumentLock::ReadToken> holds;
  holds.reserve(kHolds);
  for (int k = 0; k < kHolds; ++k) holds.push_back(lock.LockShared());
  ASSERT_TRUE(lock.Biased());
  bool tried = true;
  std::thread([&] {
    DocumentLock::ReadToken token;
    tried = lock.TryLockShared(token);
  }).join();
  EXPECT_FALSE(tried) << "no room in the word and the slot taken";

  std::atomic<bool> readerIn{false};
  std::thread reader([&] {
    const DocumentLock::ReadToken token = lock.LockShared();
    readerIn = true;
    lock.UnlockShared(token);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(readerIn) << "a reader beyond the count waits for room";
  lock.UnlockShared(holds.back());
  holds.pop_back();
  reader.join();
  EXPECT_TRUE(readerIn);

  std::atomic<bool> writerIn{false};
  std::thread writer([&] {
    lock.Lock();
    writerIn = true;
    lock.Unlock();
  });
  for (std::size_t k = 0; k < holds.size(); ++k) {
    if (k % 1024 == 0) std::this_thread::yield();
    EXPECT_FALSE(writerIn) << "the writer came in with " << holds.size() - k << " readers inside";
    lock.UnlockShared(holds[k]);
  }
  writer.join();
  EXPECT_TRUE(writerIn);
}

// Two locks one thread reads at once that share its slot (one column), and readers of more
// threads than the table has rows: the readers that find their slot taken count themselves in
// the word, and a writer waits for every reader, wherever it counted itself.
TEST(DocumentLock, ReadersThatShareASlotAreWaitedForWhereverTheyCounted) {
  struct Case {
    const char* name;
    uint32_t rows;
    uint32_t columns;
    int threads;
    int locks;
  };
  for (const Case& c : {Case{"two locks of one thread on one slot", 256, 1, 1, 2},
                        Case{"more threads than rows", 2, 16, 6, 1}}) {
    SCOPED_TRACE(c.name);
    LockSettings settings = LockSettings::Current();
    settings.tableRows = c.rows;
    settings.tableColumns = c.columns;
    const ChangedSettings changed(settings);
    std::vector<DocumentLock> locks(static_cast<std::size_t>(c.locks));
    for (DocumentLock& lock : locks) MakeBiased(lock);
    std::atomic<int> holding{0};
    std::atomic<bool> leave{false};
    std::vector<std::thread> readers;
    readers.reserve(static_cast<std::size_t>(c.threads));
    for (int t = 0; t < c.threads; ++t) {
      readers.emplace_back([&] {
        std::vector<DocumentLock::ReadToken> tokens;
        tokens.reserve(locks.size());
        for (DocumentLock& lock : locks) tokens.push_back(lock.LockShared());
        holding++;
        while (!leave) std::this_thread::yield();
        for (std::size_t k = 0; k < locks.size(); ++k) locks[k].UnlockShared(tokens[k]);
      });
    }
    while (holding < c.threads) std::this_thread::yield();
    std::atomic<bool> left{false};
    std::vector<std::thread> writers;
    std::vector<int> enteredAfterLeaving(locks.size(), -1);
    writers.reserve(locks.size());
    for (std::size_t k = 0; k < locks.size(); ++k) {
      writers.emplace_back([&, k] {
        locks[k].Lock();
        enteredAfterLeaving[k] = left ? 1 : 0;
        locks[k].Unlock();
      });
    }
    // The writers are given every chance to get in too early.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    left = true;
    leave = true;
    for (auto& reader : readers) reader.join();
    for (auto& writer : writers) writer.join();
    for (std::size_t k = 0; k < locks.size(); ++k) {
      EXPECT_EQ(enteredAfterLeaving[k], 1) << "writer of lock " << k;
    }
  }
}

}  // namespace
