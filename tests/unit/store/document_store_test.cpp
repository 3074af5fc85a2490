/*
 * Exercises the document store through allocation, lookup by id, release and the mapping between
 * JSON kinds and type codes. Two numbers run through the tests: the slot, an index that is reused
 * after release, and the id, drawn from a counter that keeps rising until it wraps. Allocation and
 * lookup both return a slot, and that slot is what release and access to the document take.
 * Setting the counter directly replaces the 2^53 allocations a wrap would need. Documents are
 * written under an ArenaScope for their slot and read through a const store, and refused lookups
 * are checked by the code and message they raise.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "store/document_store.h"
#include "store/raised.h"

namespace zep {
namespace {

using testing::Raised;
using testing::RaisedBy;

TEST(DocumentStore, IssuesIdsFromOneAndReusesSlotsButNotIds) {
  DocumentStore store;
  const std::size_t a = store.AllocateDocument();
  const std::size_t b = store.AllocateDocument();
  const std::size_t c = store.AllocateDocument();
  EXPECT_EQ(store.IdAt(a), 1u);
  EXPECT_EQ(store.IdAt(b), 2u);
  EXPECT_EQ(store.IdAt(c), 3u);
  EXPECT_TRUE(std::as_const(store).DocumentAt(a).is_null());

  // FindDocument turns id 2 into its slot, since ReleaseDocument takes a slot and not an id.
  store.ReleaseDocument(store.FindDocument(2));
  const std::size_t d = store.AllocateDocument();
  EXPECT_EQ(d, b) << "the lowest free slot is reused";
  EXPECT_EQ(store.IdAt(d), 4u) << "but its id is not";
  EXPECT_EQ(store.FindDocument(4), d);
  const Raised r = RaisedBy([&] { store.FindDocument(2); });
  EXPECT_EQ(r.code, 10005);
  EXPECT_EQ(r.message, "Invalid JSON id: 2");
}

// Freed in the order 1, 3: the lower slot comes back first although it was freed first.
TEST(DocumentStore, FreeSlotsAreReusedLowestFirst) {
  DocumentStore store;
  std::vector<std::size_t> slots;
  slots.reserve(4);
  for (int i = 0; i < 4; ++i) slots.push_back(store.AllocateDocument());
  store.ReleaseDocument(slots[1]);
  store.ReleaseDocument(slots[3]);
  EXPECT_EQ(store.AllocateDocument(), slots[1]) << "the lowest free slot, not the one freed last";
  EXPECT_EQ(store.AllocateDocument(), slots[3]);
  // Slots 0 to 3 are in use again at this point, so the next index is 4.
  EXPECT_EQ(store.AllocateDocument(), 4u) << "no slot free: the array grows";

  store.ReleaseAllDocuments();
  EXPECT_EQ(store.AllocateDocument(), 0u) << "after /A the first slot comes first again";
  EXPECT_EQ(store.AllocateDocument(), 1u);
}

// Ids 1 and 2 are spent even though their documents are gone, so the next one is 3. Restarting at
// 1 would let an id kept from before the release reach an unrelated new document.
TEST(DocumentStore, ReleaseAllKeepsTheCounter) {
  DocumentStore store;
  store.AllocateDocument();
  store.AllocateDocument();
  store.ReleaseAllDocuments();
  EXPECT_EQ(RaisedBy([&] { store.FindDocument(1); }).code, 10005);
  EXPECT_EQ(store.IdAt(store.AllocateDocument()), 3u);
}

TEST(DocumentStore, FindDocumentReadsTheUsersNumber) {
  DocumentStore store;
  store.AllocateDocument();
  const std::size_t two = store.AllocateDocument();
  // The fraction is dropped, not rounded: 2.9 finds id 2, where rounding would look for 3.
  EXPECT_EQ(store.FindDocument(2.9), two);

  struct Case {
    double id;
    int32_t code;
    const char* message;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // Negative infinity is expected to fail as an invalid id, while NaN and positive infinity fail
  // as out of integer range with their own code, and a finite number that is too large has
  // another. The messages show the number as it was passed, so -0.5 and -0 keep their sign. Zero
  // is refused here because the counter has not wrapped and no live document holds id 0.
  for (const Case& c : {
           Case{-0.5, 10005, "Invalid JSON id: -0.5"},
           Case{-inf, 10005, "Invalid JSON id: -inf"},
           Case{std::numeric_limits<double>::quiet_NaN(), 863, "JSON id not in integer range: nan"},
           Case{inf, 863, "JSON id not in integer range: inf"},
           Case{1e30, 823, "JSON id not in integer range: 1e+30"},
           Case{0, 10005, "Invalid JSON id: 0"},
           Case{-0.0, 10005, "Invalid JSON id: -0"},
       }) {
    const Raised r = RaisedBy([&] { store.FindDocument(c.id); });
    EXPECT_EQ(r.code, c.code) << c.message;
    EXPECT_EQ(r.message, c.message);
  }
}

TEST(DocumentStore, CounterWrapsToZeroAfterTwoTo53) {
  DocumentStore store;
  // The next id is the last before the wrap, 2^53 = 9007199254740992, and the one after it is 0.
  // Lookups take a double, which represents each whole number up to 2^53 exactly but not 2^53 + 1,
  // so a higher id could not be told from its neighbour.
  store.SetLastIdForTesting(DocumentStore::kLastIdBeforeWrap - 1);
  const std::size_t last = store.AllocateDocument();
  EXPECT_EQ(store.IdAt(last), 9007199254740992u);
  EXPECT_EQ(store.FindDocument(9007199254740992.0), last);
  const std::size_t wrapped = store.AllocateDocument();
  EXPECT_EQ(store.IdAt(wrapped), 0u);
  EXPECT_EQ(store.FindDocument(0), wrapped);
}

TEST(DocumentStore, LiveDocumentZeroStaysReachableBehindAFreedSlot) {
  // Freed slots carry id 0. After the counter has wrapped, a live document 0 in a later
  // slot must not be hidden by a lower slot that was freed after it was made.
  DocumentStore store;
  const std::size_t low = store.AllocateDocument();
  store.SetLastIdForTesting(DocumentStore::kLastIdBeforeWrap);
  const std::size_t zero = store.AllocateDocument();
  ASSERT_EQ(store.IdAt(zero), 0u);
  // Slot 0 now carries id 0 because it is free, and slot 1 carries id 0 because it was issued. A
  // lookup that compared ids alone would stop at slot 0.
  store.ReleaseDocument(low);
  EXPECT_EQ(store.FindDocument(0), zero);
  store.ReleaseDocument(zero);
  // Both slots now carry id 0 and neither is live, so the lookup must be refused.
  EXPECT_EQ(RaisedBy([&] { store.FindDocument(0); }).code, 10005);
}

TEST(DocumentStore, AnIdThatOutlivedTheWrapAnswersFromTheLowestSlot) {
  // A document that outlives 2^53 others shares its id with a newer one; the older one, in
  // the lower slot, answers until it is released, and then the newer one does.
  DocumentStore store;
  const std::size_t older = store.AllocateDocument();
  {
    // The block ends the scope before the next document is allocated, so this arena is current
    // just for the write to its own document.
    const ArenaScope scope(store.ArenaAt(older));
    store.DocumentAt(older) = "older";
  }
  // With the counter back at 0 the next id is 1 again, the one the older document still holds.
  store.SetLastIdForTesting(0);
  const std::size_t newer = store.AllocateDocument();
  {
    const ArenaScope scope(store.ArenaAt(newer));
    store.DocumentAt(newer) = "newer";
  }
  ASSERT_EQ(store.IdAt(older), store.IdAt(newer));
  EXPECT_EQ(std::as_const(store).DocumentAt(store.FindDocument(1)), "older");
  store.ReleaseDocument(older);
  EXPECT_EQ(std::as_const(store).DocumentAt(store.FindDocument(1)), "newer");
  store.ReleaseDocument(newer);
  EXPECT_EQ(RaisedBy([&] { store.FindDocument(1); }).code, 10005);
}

TEST(DocumentStore, TheLowestOfSeveralSlotsUnderOneIdAnswers) {
  // Three documents under id 1, the counter wrapped twice while the first ones lived; the
  // lowest live slot answers, a slot freed and taken again under the same id included.
  DocumentStore store;
  std::vector<std::size_t> slots;
  for (int k = 0; k < 3; ++k) {
    // Resetting inside the loop gives slots 0, 1 and 2 the same id 1, with their own index stored
    // as the document, so the value read back tells which slot answered.
    store.SetLastIdForTesting(0);
    slots.push_back(store.AllocateDocument());
    const ArenaScope scope(store.ArenaAt(slots.back()));
    store.DocumentAt(slots.back()) = k;
  }
  const auto answer = [&store] { return std::as_const(store).DocumentAt(store.FindDocument(1)); };
  EXPECT_EQ(answer(), 0);
  store.ReleaseDocument(slots[1]);
  EXPECT_EQ(answer(), 0) << "a higher slot going changes nothing";
  store.ReleaseDocument(slots[0]);
  EXPECT_EQ(answer(), 2);
  // Slots 0 and 1 are free and slot 2 still holds id 1. The new document takes slot 0 under the
  // same id and must displace slot 2 as the answer.
  store.SetLastIdForTesting(0);
  const std::size_t again = store.AllocateDocument();
  ASSERT_EQ(again, slots[0]) << "the lowest free slot";
  {
    const ArenaScope scope(store.ArenaAt(again));
    store.DocumentAt(again) = 3;
  }
  EXPECT_EQ(answer(), 3) << "the new document in the lowest slot";
}

TEST(DocumentStore, IdsAlikeInTheirLowHalfFindTheirOwnDocuments) {
  // Ids 4,294,967,297 and 1 differ only above their low 32 bits.
  DocumentStore store;
  const std::size_t one = store.AllocateDocument();
  // The next id is 2^32 + 1 = 4294967297, whose low 32 bits are 1, the same as the first
  // document's id.
  store.SetLastIdForTesting(uint64_t{1} << 32);
  const std::size_t high = store.AllocateDocument();
  ASSERT_EQ(store.IdAt(high), (uint64_t{1} << 32) + 1);
  EXPECT_EQ(store.FindDocument(1), one);
  EXPECT_EQ(store.FindDocument(4294967297.0), high);
  store.ReleaseDocument(one);
  // With id 1 gone, a match on the low half alone would wrongly return the other document.
  EXPECT_EQ(RaisedBy([&] { store.FindDocument(1); }).message, "Invalid JSON id: 1");
  EXPECT_EQ(store.FindDocument(4294967297.0), high);
}

TEST(DocumentStore, ManyIdsIssuedReleasedAndLookedUpOutOfOrder) {
  // A model of what must hold: ids in issue order, each live id finding its own document,
  // each released id refused, and slots reused rather than added.
  DocumentStore store;
  // The fixed seed makes the sequence of steps the same on each run, so a failure can be repeated.
  std::mt19937_64 random(12);
  struct Live {
    uint64_t id;
    int64_t number;  // stored in its document
  };
  std::vector<Live> live;
  std::vector<uint64_t> released;
  uint64_t expectedId = 0;
  std::size_t mostLive = 0;
  std::vector<std::size_t> slotOfLive;  // beside `live`
  std::set<std::size_t> freeSlots;
  std::size_t slotCount = 0;
  // Needs a non-empty `live`, or the remainder would divide by zero. The first branch below takes
  // the step whenever `live` is empty, so the later branches can call this.
  const auto randomLive = [&] { return random() % live.size(); };

  for (int64_t step = 0; step < 200000; ++step) {
    // Of eight rolls, four allocate, two release, one looks up a live id and one a released id.
    // Allocations outnumber releases, so the store grows over the run while freed slots keep being
    // reused.
    const uint64_t roll = random() % 8;
    if (roll < 4 || live.empty()) {
      const std::size_t slot = store.AllocateDocument();
      // The model's slot count rises just when no slot is free; the erase that follows then finds
      // nothing to remove.
      const std::size_t lowestFree = freeSlots.empty() ? slotCount++ : *freeSlots.begin();
      freeSlots.erase(lowestFree);
      ASSERT_EQ(slot, lowestFree) << "the lowest free slot, or a new one when none is free";
      slotOfLive.push_back(slot);
      ASSERT_EQ(store.IdAt(slot), ++expectedId);
      ASSERT_TRUE(std::as_const(store).DocumentAt(slot).is_null());
      const ArenaScope scope(store.ArenaAt(slot));
      store.DocumentAt(slot) = step;
      live.push_back({expectedId, step});
      mostLive = std::max(mostLive, live.size());
    } else if (roll < 6) {
      const std::size_t victim = randomLive();
      store.ReleaseDocument(store.FindDocument(static_cast<double>(live[victim].id)));
      released.push_back(live[victim].id);
      freeSlots.insert(slotOfLive[victim]);
      // The last entry fills the gap, which keeps removal cheap. `slotOfLive` must be changed in
      // the same way or the two vectors stop matching by position. The id and slot of the victim
      // are read before this overwrites them.
      live[victim] = live.back();
      live.pop_back();
      slotOfLive[victim] = slotOfLive.back();
      slotOfLive.pop_back();
    } else if (roll < 7) {
      const Live& probe = live[randomLive()];
      const std::size_t slot = store.FindDocument(static_cast<double>(probe.id));
      ASSERT_EQ(store.IdAt(slot), probe.id);
      ASSERT_EQ(std::as_const(store).DocumentAt(slot), probe.number);
    } else if (!released.empty()) {
      const uint64_t gone = released[random() % released.size()];
      ASSERT_EQ(RaisedBy([&] { store.FindDocument(static_cast<double>(gone)); }).message,
                "Invalid JSON id: " + std::to_string(gone));
    }
  }
  // A slot is added just when all others are in use, so the slot count equals the highest number
  // of documents alive at once.
  EXPECT_EQ(store.SlotCount(), mostLive) << "a freed slot is reused before one is added";
  for (const Live& l : live) {
    EXPECT_EQ(std::as_const(store).DocumentAt(store.FindDocument(static_cast<double>(l.id))),
              l.number);
  }

  store.ReleaseAllDocuments();
  for (const Live& l : live) {
    EXPECT_EQ(RaisedBy([&] { store.FindDocument(static_cast<double>(l.id)); }).code, 10005);
  }
  EXPECT_EQ(store.IdAt(store.AllocateDocument()), expectedId + 1);
}

TEST(DocumentStore, TypeCodesAreTheHostsNumbersForTheLibrarysKinds) {
  // The codes are those the host's procedures compare with; the kinds are named as the
  // JSON library names them.
  struct Row {
    Json value;
    const char* kindName;
    int32_t code;
  };
  const Row rows[] = {
      {Json::object(), "object", 0},
      {Json::array(), "array", 1},
      {Json(int64_t{-3}), "number", 2},
      {Json(uint64_t{3}), "number", 2},
      {Json(2.5), "number", 2},
      {Json("text"), "string", 3},
      {Json(true), "boolean", 4},
      {Json(nullptr), "null", 5},
      {Json(JsonKind::discarded), "discarded", 6},
  };
  for (const Row& row : rows) {
    EXPECT_STREQ(row.value.type_name(), row.kindName);
    EXPECT_EQ(DocumentStore::TypeCodeOf(row.value.type()), row.code) << row.kindName;
  }

  const struct {
    int32_t code;
    const char* kindName;
  } codes[] = {{0, "object"},  {1, "array"}, {2, "number"},   {3, "string"},
               {4, "boolean"}, {5, "null"},  {6, "discarded"}};
  for (const auto& c : codes) {
    const auto kind = DocumentStore::KindOfTypeCode(c.code);
    // Fatal on failure, because the next line dereferences the optional.
    ASSERT_TRUE(kind.has_value()) << c.code;
    EXPECT_STREQ(Json(*kind).type_name(), c.kindName) << c.code;
  }
  // Signed, unsigned and floating-point numbers share code 2 and the type name "number", so the
  // loop above cannot tell which kind comes back.
  EXPECT_EQ(DocumentStore::KindOfTypeCode(2), JsonKind::number_integer)
      << "a number made from code 2 is a signed integer";
  // Valid codes run from 0 to 6; these are the nearest values outside on either side.
  EXPECT_FALSE(DocumentStore::KindOfTypeCode(7).has_value());
  EXPECT_FALSE(DocumentStore::KindOfTypeCode(-1).has_value());
}

}  // namespace
}  // namespace zep
