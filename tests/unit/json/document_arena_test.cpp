// The memory of one document: blocks of every size class come back for reuse, a document
// under endless replacement stays near the size of what it holds, values built under a scope
// live in its arena, and (debug builds) a block freed into the wrong memory stops the process.
#include "json/memory/document_arena.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "json/json.h"
#include "json/memory/arena_allocator.h"
#include "support/sanitized_build.h"

namespace {

using zep::ArenaScope;
using zep::DocumentArena;
using zep::Json;

using ArenaPointer = std::unique_ptr<DocumentArena>;
ArenaPointer NewArena() { return std::make_unique<DocumentArena>(); }

TEST(DocumentArena, BlocksOfEverySizeAreAlignedApartAndReused) {
  ArenaPointer arena = NewArena();
  // Both ends of the small classes, of the classes per doubling, and large blocks.
  const std::vector<std::size_t> sizes{1,   16,  17,   255,   256,   257,   320,    321,
                                       512, 513, 4095, 65535, 65536, 65537, 1000000};
  std::vector<std::pair<char*, std::size_t>> blocks;
  for (int round = 0; round < 3; ++round) {
    for (std::size_t bytes : sizes) {
      auto* block = static_cast<char*>(arena->Allocate(bytes));
      ASSERT_EQ(reinterpret_cast<std::uintptr_t>(block) % DocumentArena::kGranule, 0u) << bytes;
      ASSERT_TRUE(arena->Owns(block)) << bytes;
      std::fill(block, block + bytes, static_cast<char>(bytes));
      blocks.emplace_back(block, bytes);
    }
  }
  // No block was given twice: each still holds what was written into it.
  for (const auto& [block, bytes] : blocks) {
    ASSERT_EQ(block[0], static_cast<char>(bytes));
    ASSERT_EQ(block[bytes - 1], static_cast<char>(bytes));
  }
  // A freed block is the next one given for the same size.
  for (const auto& [block, bytes] : blocks) {
    arena->Free(block, bytes);
    if (bytes <= DocumentArena::kLargestChunkedBlock) {
      EXPECT_EQ(arena->Allocate(bytes), block) << bytes;
    }
  }
  EXPECT_FALSE(arena->Owns(&blocks));
}

// A freed block counts as idle the whole of its size class, which the block taken again for
// the same request counts off: at both ends of classes of every kind, from the smallest to
// the largest chunked block.
TEST(DocumentArena, AFreedBlockIsIdleByTheBytesOfItsSizeClass) {
  struct Case {
    std::size_t bytes;
    std::size_t classBytes;
  };
  const Case cases[] = {{1, 16},        {16, 16},       {17, 32},       {255, 256},    {256, 256},
                        {257, 320},     {320, 320},     {321, 384},     {449, 512},    {512, 512},
                        {513, 640},     {1000, 1024},   {1025, 1280},   {4095, 4096},  {4097, 5120},
                        {40000, 40960}, {49153, 57344}, {57345, 65536}, {65536, 65536}};
  ArenaPointer arena = NewArena();
  for (const Case& c : cases) {
    void* block = arena->Allocate(c.bytes);
    const std::size_t idle = arena->IdleBytes();
    arena->Free(block, c.bytes);
    EXPECT_EQ(arena->IdleBytes() - idle, c.classBytes) << c.bytes;
    EXPECT_EQ(arena->Allocate(c.bytes), block) << c.bytes;
    EXPECT_EQ(arena->IdleBytes(), idle) << c.bytes;
  }
}

// Arenas kept side by side (records in a block): the first chunk of each is its own, to its
// last byte and not one further, and a reset arena starts again at its first chunk with
// nothing held beside it.
TEST(DocumentArena, TheFirstChunkIsInsideTheArenaAndResetStartsThereAgain) {
  auto arenas = std::make_unique<DocumentArena[]>(2);
  DocumentArena& a = arenas[0];
  DocumentArena& b = arenas[1];
  const auto* aBegin = reinterpret_cast<const char*>(&a);
  auto* whole = static_cast<char*>(a.Allocate(DocumentArena::kFirstChunkBytes));
  EXPECT_GE(whole, aBegin);
  EXPECT_LE(whole + DocumentArena::kFirstChunkBytes, aBegin + sizeof(DocumentArena));
  EXPECT_EQ(a.ReservedBytes(), sizeof(DocumentArena)) << "the first chunk is the arena's own";
  EXPECT_TRUE(a.Owns(whole));
  EXPECT_TRUE(a.Owns(whole + DocumentArena::kFirstChunkBytes - 1));
  EXPECT_FALSE(a.Owns(whole + DocumentArena::kFirstChunkBytes));
  EXPECT_FALSE(b.Owns(whole + DocumentArena::kFirstChunkBytes - 1));
  void* fromB = b.Allocate(16);
  EXPECT_TRUE(b.Owns(fromB));
  EXPECT_FALSE(a.Owns(fromB));

  // Grown beyond its first chunk, with a large block and a freed block, then reset.
  for (std::size_t bytes : {16, 300, 5000, 70000}) a.Free(a.Allocate(bytes), bytes);
  void* large = a.Allocate(1000000);
  EXPECT_GT(a.ReservedBytes(), 1000000u);
  a.Reset();
  EXPECT_EQ(a.ReservedBytes(), sizeof(DocumentArena));
  EXPECT_FALSE(a.Owns(large));
  EXPECT_EQ(a.Allocate(48), whole) << "a reset arena gives its first chunk from the start";
}

TEST(DocumentArena, ValuesBuiltUnderAScopeLiveInItsArena) {
  ArenaPointer arena = NewArena();
  const ArenaScope scope(arena.get());
  Json value = Json::parse(R"({"a long key that is no short string": ["x", {"b": [1, 2]}]})");
  const auto& object = *value.get_ptr<const Json::object_t*>();
  const auto& [key, member] = *object.begin();
  EXPECT_TRUE(arena->Owns(&key));
  EXPECT_TRUE(arena->Owns(key.data()));
  EXPECT_TRUE(arena->Owns(member.get_ptr<const Json::array_t*>()));
  EXPECT_TRUE(arena->Owns(member.get_ptr<const Json::array_t*>()->data()));
  {
    const ArenaScope none(nullptr);
    // The copy made with no document current is what is under test.
    const Json onHeap = value;  // NOLINT(performance-unnecessary-copy-initialization)
    EXPECT_FALSE(arena->Owns(onHeap.get_ptr<const Json::object_t*>()));
  }
}

// A member replaced a million times (a tenth of that under a sanitizer) holds at most twice the
// memory of a fresh copy of the document, plus the chunk in use: the freed blocks are the ones
// given out again.
TEST(DocumentArena, ReplacementsHoldNoMoreThanTwiceTheLiveSize) {
  std::string subtreeText = "[";
  for (int i = 0; i < 200; ++i) {
    subtreeText += R"({"name": "element number )" + std::to_string(i) + R"(", "v": [1, 2.5]},)";
  }
  subtreeText += "null]";
  const Json subtree = Json::parse(subtreeText);

  struct Churn {
    const char* what;
    int rounds;
    std::function<void(Json& document, int round)> step;
  };
  const std::vector<Churn> cases{
      {"strings", zeptest::InputsToWalk(1000000),
       [](Json& d, int i) { d["m"] = std::string(static_cast<std::size_t>(i % 97), 's'); }},
      {"small objects", zeptest::InputsToWalk(1000000),
       [](Json& d, int i) {
         d["m"] = Json{{"k", i}, {"text", "a string of some length"}};
       }},
      // Each copy is 1,000 values; ten thousand copies walk ten million.
      {"copies of a large subtree", zeptest::InputsToWalk(10000),
       [&subtree](Json& d, int) { d["m"] = subtree; }},
      {"appends", zeptest::InputsToWalk(1000000),
       [](Json& d, int i) {
         if (i % 1000 == 0) d["m"] = Json::array();
         d["m"].push_back(std::to_string(i) + " appended to the end");
       }},
  };
  for (const Churn& c : cases) {
    ArenaPointer arena = NewArena();
    const ArenaScope scope(arena.get());
    Json document = Json::parse(R"({"a": [1, 2, 3], "m": null, "z": "last"})");
    for (int i = 0; i < c.rounds; ++i) c.step(document, i);

    ArenaPointer fresh = NewArena();
    {
      const ArenaScope copyScope(fresh.get());
      Json copy = document;
      new (&copy) Json();  // forgotten: it goes with its arena
    }
    EXPECT_LE(arena->ReservedBytes(), 2 * fresh->ReservedBytes() + arena->NewestChunkBytes())
        << c.what << ": live " << fresh->ReservedBytes();
    new (&document) Json();
  }
}

#ifndef NDEBUG
TEST(DocumentArenaDeathTest, ABlockFreedIntoMemoryThatDidNotGiveItStopsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        ArenaPointer a = NewArena();
        ArenaPointer b = NewArena();
        Json value;
        {
          const ArenaScope scope(a.get());
          value = Json::array({"a string too long to be kept inside the value"});
        }
        const ArenaScope scope(b.get());
        value = nullptr;
      },
      "JSON ZEP: a value's block was freed into a document's memory that did not give it");
  EXPECT_DEATH(
      {
        ArenaPointer a = NewArena();
        Json value;
        {
          const ArenaScope scope(a.get());
          value = Json::array({1, 2});
        }
        value = nullptr;
      },
      "JSON ZEP: a value's block from a document's memory was freed with no document current");
}
#endif

}  // namespace
