// The document lock on its own, from several threads. Readers and writers touch plain data that
// only the lock orders, so a lapse shows as a wrong count here and as a race under
// ThreadSanitizer. Waiting is shown by events, never by time: a lock that does not wait lets
// a step happen too early, and one that never lets go hangs the test until ctest's timeout.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "store/document_lock.h"

namespace {

using zep::DocumentLock;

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

// Writers keep two numbers equal and readers check them, with readers many enough that the
// lock becomes biased and writers taking the bias away again and again.
TEST(DocumentLock, ReadersAndWritersExcludeEachOther) {
  DocumentLock lock;
  long first = 0;
  long second = 0;
  std::atomic<int> torn{0};
  constexpr int kReaders = 6;
  constexpr int kWriters = 2;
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
  EXPECT_EQ(first, kWriters * kRounds);
  EXPECT_EQ(second, kWriters * kRounds);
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

}  // namespace
