// Blocks kept from released documents for the next ones: the smallest block that fits (no
// more than twice the request) is given, small ones and ones beyond the limit go back to the
// heap, the oldest make room first, a released document's chunks are what the next document
// of its size takes, Release of every document gives them all back, and threads taking and
// giving at once never share a block.
#include "json/memory/spare_blocks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

#include "json/memory/document_arena.h"
#include "store/document_store.h"

namespace {

namespace spare = zep::spare_blocks;
constexpr std::size_t kKiB = 1024;

void* HeapBlock(std::size_t bytes) { return ::operator new(bytes); }

class SpareBlocks : public ::testing::Test {
 protected:
  void SetUp() override { spare::GiveAllBack(); }
  void TearDown() override { spare::GiveAllBack(); }
};

TEST_F(SpareBlocks, TheSmallestBlockThatFitsWithinTwiceTheRequestIsTaken) {
  void* b100 = HeapBlock(100 * kKiB);
  void* b200 = HeapBlock(200 * kKiB);
  void* b400 = HeapBlock(400 * kKiB);
  spare::Give(b400, 400 * kKiB);
  spare::Give(b100, 100 * kKiB);
  spare::Give(b200, 200 * kKiB);
  EXPECT_EQ(spare::KeptBytes(), 700 * kKiB);

  struct Case {
    std::size_t asked;
    void* given;
  };
  const Case cases[] = {
      {401 * kKiB, nullptr},  // larger than any
      {90 * kKiB, b100},      // 100 and 200 fit: the smaller
      {100 * kKiB, b200},     // 100 is gone; 200 is twice the request, and fits
      {150 * kKiB, nullptr},  // 400 is more than twice the request
      {200 * kKiB, b400},     // exactly twice
      {200 * kKiB, nullptr},  // nothing left
  };
  for (const Case& c : cases) {
    const spare::Block block = spare::Take(c.asked);
    EXPECT_EQ(block.memory, c.given) << c.asked;
    if (block.memory != nullptr) {
      EXPECT_GE(block.bytes, c.asked);
      ::operator delete(block.memory);
    }
  }
  EXPECT_EQ(spare::KeptBytes(), 0u);
}

TEST_F(SpareBlocks, SmallBlocksAndBlocksBeyondTheLimitGoStraightBack) {
  spare::Give(HeapBlock(spare::kSmallestKept - 16), spare::kSmallestKept - 16);
  spare::Give(HeapBlock(spare::kMostKeptBytes + 16), spare::kMostKeptBytes + 16);
  EXPECT_EQ(spare::KeptBytes(), 0u);
  spare::Give(HeapBlock(spare::kSmallestKept), spare::kSmallestKept);
  EXPECT_EQ(spare::KeptBytes(), spare::kSmallestKept);
}

TEST_F(SpareBlocks, TheOldestGoBackToMakeRoom) {
  // By count: the first block, of a size of its own, goes when one more than the most is given.
  spare::Give(HeapBlock(100 * kKiB), 100 * kKiB);
  for (std::size_t k = 0; k < spare::kMostKeptBlocks; ++k) {
    spare::Give(HeapBlock(spare::kSmallestKept), spare::kSmallestKept);
  }
  EXPECT_EQ(spare::KeptBytes(), spare::kMostKeptBlocks * spare::kSmallestKept);
  EXPECT_EQ(spare::Take(100 * kKiB).memory, nullptr);

  // By bytes: three blocks of 40% of the limit keep the last two.
  spare::GiveAllBack();
  const std::size_t bytes = spare::kMostKeptBytes / 5 * 2;
  void* first = HeapBlock(bytes);
  spare::Give(first, bytes);
  spare::Give(HeapBlock(bytes), bytes);
  spare::Give(HeapBlock(bytes), bytes);
  EXPECT_EQ(spare::KeptBytes(), 2 * bytes);
  for (int k = 0; k < 2; ++k) {
    const spare::Block block = spare::Take(bytes);
    ASSERT_NE(block.memory, nullptr);
    EXPECT_NE(block.memory, first);
    ::operator delete(block.memory);
  }
}

// A released document's large blocks are what the next document of its size is given, and
// releasing every document gives back all that was kept.
TEST_F(SpareBlocks, TheNextDocumentTakesWhatAReleasedOneGaveUp) {
  zep::DocumentStore store;
  const std::size_t slot = store.AllocateDocument();
  zep::DocumentArena* arena = store.ArenaAt(slot);
  void* large = arena->Allocate(1000 * kKiB);
  void* chunked = arena->Allocate(30 * kKiB);
  for (int k = 0; k < 40; ++k) arena->Allocate(30 * kKiB);  // chunks of 64 KiB and more
  const std::size_t reserved = arena->ReservedBytes();
  store.ReleaseDocument(slot);
  EXPECT_GE(spare::KeptBytes(), 1000 * kKiB);
  EXPECT_LT(spare::KeptBytes(), reserved);

  const std::size_t next = store.AllocateDocument();
  zep::DocumentArena* nextArena = store.ArenaAt(next);
  EXPECT_EQ(nextArena->Allocate(1000 * kKiB), large);
  for (int k = 0; k < 41; ++k) nextArena->Allocate(30 * kKiB);
  EXPECT_TRUE(nextArena->Owns(chunked)) << "the chunks came back too";
  EXPECT_EQ(spare::KeptBytes(), 0u);

  store.ReleaseDocument(next);
  EXPECT_GT(spare::KeptBytes(), 0u);
  store.ReleaseAllDocuments();
  EXPECT_EQ(spare::KeptBytes(), 0u);
}

// Each thread marks the block it took as its own and checks the mark before it gives the block
// back: a block given to two threads at once would show the other's mark (and a data race under
// ThreadSanitizer).
TEST_F(SpareBlocks, ThreadsTakingAndGivingAtOnceNeverShareABlock) {
  constexpr int kThreads = 6;
  constexpr int kRounds = 3000;
  std::atomic<int> shared{0};
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &shared] {
      const std::size_t bytes = (64 + 16 * static_cast<std::size_t>(t % 3)) * kKiB;
      for (int round = 0; round < kRounds; ++round) {
        spare::Block block = spare::Take(bytes);
        if (block.memory == nullptr) block = {HeapBlock(bytes), bytes};
        const uint64_t mark = (static_cast<uint64_t>(t) << 32) | static_cast<uint64_t>(round);
        std::memcpy(block.memory, &mark, sizeof mark);
        std::this_thread::yield();
        uint64_t seen = 0;
        std::memcpy(&seen, block.memory, sizeof seen);
        if (seen != mark) shared.fetch_add(1);
        spare::Give(block.memory, block.bytes);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(shared.load(), 0);
  EXPECT_LE(spare::KeptBytes(), spare::kMostKeptBytes);
}

#if defined(__SANITIZE_ADDRESS__)
#define ZEP_TEST_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZEP_TEST_UNDER_ASAN 1
#endif
#endif
#ifdef ZEP_TEST_UNDER_ASAN
// A value read through a document after its release is still reported when its memory was
// kept rather than freed.
TEST(SpareBlocksDeathTest, AKeptBlockIsUnreachableUnderAddressSanitizer) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  spare::GiveAllBack();
  auto* block = static_cast<volatile char*>(HeapBlock(100 * kKiB));
  block[10] = 1;
  spare::Give(const_cast<char*>(block), 100 * kKiB);
  EXPECT_DEATH(static_cast<void>(block[10]), "use-after-poison");
  spare::GiveAllBack();
}
#endif

}  // namespace
