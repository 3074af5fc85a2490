// The store's own memory: a refused allocation while a document is added leaves the store as
// it was, at every point where its index, its records or its free slots grow; a small
// document lives in its record's memory, with nothing from the heap; and (debug builds) a
// block of one document freed into another document's memory stops the process.
#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "json/memory/arena_allocator.h"
#include "store/document_store.h"
#include "support/refused_allocations.h"

namespace zep {
namespace {

int allocationsUntilRefusal = -1;  // -1: none refused
int allocationsCounted = 0;
bool RefuseTheNth(std::size_t) {
  ++allocationsCounted;
  return allocationsUntilRefusal >= 0 && allocationsUntilRefusal-- == 0;
}

// Runs `f` with the nth allocation from now refused (-1: none), counting them.
template <class F>
bool RefusedWith(int n, F&& f) {
  allocationsUntilRefusal = n;
  allocationsCounted = 0;
  zeptest::SetAllocationHook(&RefuseTheNth);
  bool refused = false;
  try {
    f();
  } catch (const std::bad_alloc&) {
    refused = true;
  }
  zeptest::SetAllocationHook(nullptr);
  allocationsUntilRefusal = -1;
  return refused;
}

struct LiveDocument {
  std::size_t slot;
  uint64_t id;
};

void ExpectEveryDocumentFound(const DocumentStore& store, const std::vector<LiveDocument>& live,
                              std::size_t slotCount, int n) {
  ASSERT_EQ(store.SlotCount(), slotCount) << "refused at allocation " << n;
  for (const LiveDocument& d : live) {
    const std::size_t slot = store.FindDocument(static_cast<double>(d.id));
    ASSERT_EQ(slot, d.slot) << "id " << d.id << ", refused at allocation " << n;
    ASSERT_EQ(store.DocumentAt(slot), static_cast<int64_t>(d.id));
  }
}

TEST(StoreMemory, ARefusedAllocationLeavesTheStoreAsItWas) {
  // Thousands of documents, one in five released, so that new ones take new slots and free
  // ones; each new one is first refused its first allocation, then its second, and so on
  // until it is made. Each refusal leaves every document where it was, the slot count, the
  // next id and the lowest free slot as they were.
  DocumentStore store;
  std::mt19937_64 random(5);
  std::vector<LiveDocument> live;
  std::set<std::size_t> freeSlots;
  std::size_t slotCount = 0;
  uint64_t lastId = 0;
  int refusals = 0;
  for (int step = 0; step < 6000; ++step) {
    if (random() % 5 == 0 && !live.empty()) {
      const std::size_t victim = random() % live.size();
      store.ReleaseDocument(live[victim].slot);
      freeSlots.insert(live[victim].slot);
      live[victim] = live.back();
      live.pop_back();
      continue;
    }
    std::size_t slot = 0;
    for (int n = 0;; ++n) {
      ASSERT_LT(n, 20);
      if (!RefusedWith(n, [&] { slot = store.AllocateDocument(); })) break;
      ++refusals;
      ExpectEveryDocumentFound(store, live, slotCount, n);
    }
    const std::size_t expected = freeSlots.empty() ? slotCount++ : *freeSlots.begin();
    freeSlots.erase(expected);
    ASSERT_EQ(slot, expected) << "the lowest free slot, or a new one";
    ASSERT_EQ(store.IdAt(slot), ++lastId) << "a refused document took no id";
    const ArenaScope scope(store.ArenaAt(slot));
    store.DocumentAt(slot) = static_cast<int64_t>(lastId);
    live.push_back({slot, lastId});
  }
  ExpectEveryDocumentFound(store, live, slotCount, -1);
  EXPECT_GT(refusals, 50) << "the walk met the points where the store grows";
}

TEST(StoreMemory, ASmallDocumentLivesInItsRecordWithNothingFromTheHeap) {
  DocumentStore store;
  const std::size_t slot = store.AllocateDocument();
  DocumentArena* arena = store.ArenaAt(slot);
  const auto* begin = reinterpret_cast<const char*>(arena);
  const auto inRecord = [begin](const void* p) {
    const auto* c = static_cast<const char*>(p);
    return begin <= c && c < begin + sizeof(DocumentArena);
  };
  const void* map = nullptr;
  const Json* member = nullptr;
  const bool refused = RefusedWith(-1, [&] {
    const ArenaScope scope(arena);
    Json& document = store.DocumentAt(slot);
    document = Json::object();
    auto& members = document.get_ref<Json::object_t&>();
    members.emplace("a", 1);
    map = &members;
    member = &members.begin()->second;
  });
  ASSERT_FALSE(refused);
  EXPECT_EQ(allocationsCounted, 0) << "{\"a\":1} took memory from the heap";
  EXPECT_TRUE(inRecord(map));
  EXPECT_TRUE(inRecord(member));
  EXPECT_EQ(arena->ReservedBytes(), sizeof(DocumentArena));

  // Released, the record's memory is as new, and the next document there starts in it.
  store.ReleaseDocument(slot);
  EXPECT_EQ(store.AllocateDocument(), slot);
  EXPECT_EQ(store.ArenaAt(slot), arena) << "the memory is the record's: it does not move";
  EXPECT_EQ(arena->Allocate(48), map);
}

#ifndef NDEBUG
TEST(StoreMemoryDeathTest, ABlockOfOneDocumentFreedIntoAnotherStopsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        DocumentStore store;
        const std::size_t first = store.AllocateDocument();
        const std::size_t second = store.AllocateDocument();
        Json value;
        {
          const ArenaScope scope(store.ArenaAt(first));
          value = Json::array({1, 2});  // in the first record's own memory
        }
        const ArenaScope scope(store.ArenaAt(second));
        value = nullptr;
      },
      "JSON ZEP: a value's block was freed into a document's memory that did not give it");
}
#endif

}  // namespace
}  // namespace zep
