// The store's free slots against a set: the lowest free slot comes first whatever order slots
// were freed in, through the growth of the bitmap to four levels (a quarter of a million
// slots), and a refused allocation while it grows leaves the free slots as they were.
#include "store/free_slots.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <iterator>
#include <new>
#include <random>
#include <set>

#include "support/refused_allocations.h"

namespace zep {
namespace {

TEST(FreeSlots, TheLowestFreeSlotComesFirstAsTheSlotsGrow) {
  std::mt19937_64 random(3);
  FreeSlots free;
  std::set<std::size_t> model;
  std::set<std::size_t> taken;  // slots in use
  EXPECT_TRUE(free.Empty()) << "before any room was made";
  std::size_t slots = 0;
  while (slots < 270000) {
    const uint64_t roll = random() % 8;
    if (roll < 3 || model.empty()) {
      // A new slot, in use; now and then a run of them, so the words fill up.
      const std::size_t run = roll == 0 ? 1 + random() % 200 : 1;
      free.Reserve(slots + run);
      for (std::size_t k = 0; k < run; ++k) taken.insert(slots++);
    } else if (roll < 6 && !taken.empty()) {
      // A slot freed: one near the top or anywhere below.
      auto pick = roll == 3 ? std::prev(taken.end()) : taken.lower_bound(random() % slots);
      if (pick == taken.end()) pick = taken.begin();
      const std::size_t slot = *pick;
      taken.erase(pick);
      free.Add(slot);
      model.insert(slot);
    } else {
      ASSERT_FALSE(free.Empty());
      const std::size_t lowest = free.TakeLowest();
      ASSERT_EQ(lowest, *model.begin()) << "with " << slots << " slots";
      model.erase(model.begin());
      taken.insert(lowest);
    }
    ASSERT_EQ(free.Empty(), model.empty()) << "with " << slots << " slots";
  }
  // Every slot free, then all of them taken back in order.
  for (std::size_t slot : taken) {
    free.Add(slot);
    model.insert(slot);
  }
  for (std::size_t slot : model) ASSERT_EQ(free.TakeLowest(), slot);
  EXPECT_TRUE(free.Empty());
}

int allocationsUntilRefusal = -1;  // -1: none refused
bool RefuseTheNth(std::size_t) {
  return allocationsUntilRefusal >= 0 && allocationsUntilRefusal-- == 0;
}

TEST(FreeSlots, ARefusedGrowthLeavesTheFreeSlotsAsTheyWere) {
  FreeSlots free;
  // Free slots on every level, then growth by two levels, refused at each allocation.
  constexpr std::size_t kGrown = std::size_t{4096} * 64 + 1;
  free.Reserve(4096);
  for (std::size_t slot : {0u, 63u, 64u, 4095u}) free.Add(slot);
  for (int n = 0;; ++n) {
    ASSERT_LT(n, 100);
    allocationsUntilRefusal = n;
    zeptest::SetAllocationHook(&RefuseTheNth);
    bool refused = false;
    try {
      free.Reserve(kGrown);
    } catch (const std::bad_alloc&) {
      refused = true;
    }
    zeptest::SetAllocationHook(nullptr);
    allocationsUntilRefusal = -1;
    if (!refused) {
      EXPECT_GE(n, 3) << "each level's room and the new levels are allocations of their own";
      break;
    }
    FreeSlots copy = free;
    for (std::size_t slot : {0u, 63u, 64u, 4095u}) ASSERT_EQ(copy.TakeLowest(), slot) << n;
    ASSERT_TRUE(copy.Empty()) << n;
  }
  free.Add(kGrown - 1);
  for (std::size_t slot :
       {std::size_t{0}, std::size_t{63}, std::size_t{64}, std::size_t{4095}, kGrown - 1}) {
    EXPECT_EQ(free.TakeLowest(), slot);
  }
  EXPECT_TRUE(free.Empty());
}

}  // namespace
}  // namespace zep
