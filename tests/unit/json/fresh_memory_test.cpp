// A document moved into fresh memory is the same document, every block of it in the new
// chunks; under any sequence of changes, with a check after each as a changing operation
// makes it, the arena holds at most twice what the document holds plus the chunk in use and
// the allowance; and a move that runs out of memory, once or for good, leaves the document
// and its memory exactly as they were.
#include "json/lifetime/fresh_memory.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <optional>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define ZEP_TEST_FINDS_LEAKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/lsan_interface.h>
#define ZEP_TEST_FINDS_LEAKS 1
#endif
#endif

#include "json/json.h"
#include "json/lifetime/forget_value.h"
#include "json/memory/arena_allocator.h"
#include "json/memory/document_arena.h"
#include "json/memory/spare_blocks.h"
#include "same_tree.h"
#include "support/refused_allocations.h"
#include "support/sanitized_build.h"

namespace {

using zep::ArenaScope;
using zep::DocumentArena;
using zep::Json;

// An arena with its document, the document forgotten (not destroyed) before the arena goes,
// as a record drops it.
struct Stored {
  std::unique_ptr<DocumentArena> arena = std::make_unique<DocumentArena>();
  Json document;
  Stored() = default;
  Stored(const Stored&) = delete;
  Stored& operator=(const Stored&) = delete;
  ~Stored() { zep::ForgetValue(document); }
};

// The same tree on the heap, for comparing with after the memory under test is gone.
Json HeapCopy(const Json& value) {
  const ArenaScope none(nullptr);
  return value;
}

// Every container and text of `value` lies in `arena`.
bool AllIn(const Json& value, const DocumentArena& arena) {
  if (const auto* text = value.get_ptr<const Json::string_t*>()) {
    return text->size() < 16 || arena.Owns(text->data());
  }
  if (const auto* array = value.get_ptr<const Json::array_t*>()) {
    if (!arena.Owns(array) || (!array->empty() && !arena.Owns(array->data()))) return false;
    for (const Json& element : *array) {
      if (!AllIn(element, arena)) return false;
    }
  }
  if (const auto* object = value.get_ptr<const Json::object_t*>()) {
    if (!arena.Owns(object)) return false;
    for (const auto& [key, member] : *object) {
      if (!arena.Owns(&key) || (key.size() >= 16 && !arena.Owns(key.data()))) return false;
      if (!AllIn(member, arena)) return false;
    }
  }
  return true;
}

// The bound the arena keeps after every change a move may follow.
std::size_t MostReserved(const DocumentArena& arena) {
  return 2 * arena.LiveBytes() + arena.NewestChunkBytes() + DocumentArena::kIdleAllowance;
}

TEST(FreshMemory, AMovedDocumentIsTheSameAndLivesInTheNewChunks) {
  std::string deep;
  for (std::size_t k = 0; k < zep::kMaxNestingDepth - 1; ++k) deep += k % 2 == 0 ? "[" : "{\"k\":";
  deep += "\"the innermost value, a long text\"";
  for (std::size_t k = zep::kMaxNestingDepth - 1; k-- > 0;) deep += k % 2 == 0 ? "]" : "}";
  const std::vector<std::string> texts{
      R"({"a long key that is no short text": [1, -2, 18446744073709551615, 2.5, -0.0, true,
          null, "t", "a text longer than any short one", [], {}, [[]], {"e": {}}],
          "b": {"z": 1, "y": [{"x": "long enough to take a block"}]}, "": ""})",
      R"("a document that is one long text, no container")",
      "[]",
      "7",
      deep,
  };
  for (const std::string& text : texts) {
    Stored stored;
    {
      const ArenaScope scope(stored.arena.get());
      stored.document = Json::parse(text);
      // Idle blocks of sizes the copy does not need.
      for (std::size_t bytes : {48, 500, 5000, 50000}) {
        stored.arena->Free(stored.arena->Allocate(bytes), bytes);
      }
    }
    const Json before = HeapCopy(stored.document);
    const std::size_t live = stored.arena->LiveBytes();
    ASSERT_TRUE(zep::MoveIntoFreshMemory(stored.document, *stored.arena)) << text.substr(0, 60);
    EXPECT_EQ(zeptest::TreeDifference(stored.document, before), "") << text.substr(0, 60);
    if (text != deep) {
      EXPECT_TRUE(AllIn(stored.document, *stored.arena)) << text.substr(0, 60);
    }
    // What is idle now is the record's own first chunk, left behind unused.
    EXPECT_LE(stored.arena->IdleBytes(), DocumentArena::kFirstChunkBytes) << text.substr(0, 60);
    EXPECT_LE(stored.arena->LiveBytes(), live) << text.substr(0, 60);
    // The document changes in its new memory as in any.
    const ArenaScope scope(stored.arena.get());
    stored.document = Json::array({"a value put in after the move, a long text", 1});
    EXPECT_TRUE(AllIn(stored.document, *stored.arena));
  }
}

// Each case changes one document step by step; after every step the document is kept near
// its live size, as a changing operation's end does. The bound holds after each step, the
// sweep ends near its live size, and changes that reuse their own sizes never move.
TEST(FreshMemory, AnySequenceOfChangesStaysWithinTwiceTheLiveSize) {
  const Json subtree = [] {
    const ArenaScope none(nullptr);
    std::string text = "[";
    for (int i = 0; i < 200; ++i) {
      text += R"({"name": "element number )" + std::to_string(i) + R"(", "v": [1, 2.5]},)";
    }
    return Json::parse(text + "null]");
  }();
  // Texts a quarter longer each time from 20 bytes to 60 KB, then back: 1,000 of them.
  std::vector<std::size_t> sweep;
  for (double length = 20; length < 60000; length *= 1.25) sweep.push_back(std::size_t(length));
  for (std::size_t k = sweep.size() - 1; k-- > 0;) sweep.push_back(sweep[k]);
  constexpr int kTexts = 1000;

  std::string texts = R"({"m": [)";
  for (int k = 0; k < kTexts; ++k) texts += k == 0 ? R"("")" : R"(,"")";
  texts += "]}";
  const std::string small = R"({"a": [1, 2, 3], "m": null, "z": "last"})";

  struct Churn {
    const char* what;
    const std::string& start;
    int steps;
    // Whether the document moves: never where its changes reuse the sizes they free, and
    // unasked where whether the idle bytes pass the allowance is a matter of a few bytes.
    std::optional<bool> moves;
    std::function<void(Json& document, int step)> change;
  };
  const std::vector<Churn> cases{
      {"a sweep of text sizes up and down", texts, static_cast<int>(sweep.size()) * kTexts, true,
       [&sweep](Json& d, int i) {
         d["m"][static_cast<std::size_t>(i % kTexts)] =
             std::string(sweep[static_cast<std::size_t>(i / kTexts)], 'x');
       }},
      {"one text of varying length", small, zeptest::InputsToWalk(1000000), false,
       [](Json& d, int i) { d["m"] = std::string(static_cast<std::size_t>(i % 97), 's'); }},
      {"small objects", small, zeptest::InputsToWalk(1000000), false,
       [](Json& d, int i) {
         d["m"] = Json{{"k", i}, {"text", "a string of some length"}};
       }},
      {"copies of a large subtree", small, zeptest::InputsToWalk(10000), false,
       [&subtree](Json& d, int) { d["m"] = subtree; }},
      {"appends", small, zeptest::InputsToWalk(1000000), std::nullopt,
       [](Json& d, int i) {
         if (i % 1000 == 0) d["m"] = Json::array();
         d["m"].push_back(std::to_string(i) + " appended to the end");
       }},
      // A large value replaced by a small one and back: idle one step, taken again the next.
      {"a large array and a number by turns", small, zeptest::InputsToWalk(100000), false,
       [](Json& d, int i) { d["m"] = i % 2 == 0 ? Json(Json::array_t(3000, Json(i))) : Json(i); }},
      // Many sizes, each kept for a while: the blocks freed are idle until a move.
      {"growing arrays dropped whole", small, zeptest::InputsToWalk(100000), true,
       [](Json& d, int i) {
         if (i % 4000 == 0) d["m"] = Json::array();
         d["m"].push_back(Json::array({i, std::to_string(i) + " a text of some length"}));
         if (i % 4000 == 3999) d["m"] = nullptr;
       }},
  };
  for (const Churn& c : cases) {
    Stored stored;
    const ArenaScope scope(stored.arena.get());
    stored.document = Json::parse(c.start);
    int moves = 0;
    std::size_t worst = 0;
    for (int i = 0; i < c.steps; ++i) {
      c.change(stored.document, i);
      if (zep::KeepNearLiveSize(stored.document, *stored.arena)) ++moves;
      const std::size_t reserved = stored.arena->ReservedBytes();
      ASSERT_LE(reserved, MostReserved(*stored.arena)) << c.what << ", step " << i;
      worst = std::max(worst, reserved);
    }
    if (c.moves) {
      EXPECT_EQ(moves > 0, *c.moves) << c.what << ": " << moves << " moves";
    }
    // Against a fresh copy of what the document holds, as a parse of its text would make it.
    Stored fresh;
    {
      const ArenaScope copyScope(fresh.arena.get());
      fresh.document = stored.document;
    }
    EXPECT_LE(stored.arena->ReservedBytes(), 2 * fresh.arena->ReservedBytes() +
                                                 stored.arena->NewestChunkBytes() +
                                                 DocumentArena::kIdleAllowance)
        << c.what << ": a fresh copy holds " << fresh.arena->ReservedBytes();
    if (c.moves == true) {
      EXPECT_LE(stored.arena->ReservedBytes(), std::size_t{4} << 20)
          << c.what << ": the most it held was " << worst;
    }
  }
}

// Refuses every allocation from the nth of the move on, or only the nth.
int allocationsUntilRefusal = -1;
bool refuseFromThenOn = false;
bool Refuse(std::size_t) {
  if (allocationsUntilRefusal < 0) return refuseFromThenOn;
  return allocationsUntilRefusal-- == 0;
}

TEST(FreshMemory, AMoveThatRunsOutOfMemoryLeavesTheDocumentAsItWas) {
  Stored stored;
  {
    const ArenaScope scope(stored.arena.get());
    stored.document = Json::object();
    // Large blocks, chunks and keys, every one a point where the copy can fail.
    for (int k = 0; k < 40; ++k) {
      const std::string key = "member number " + std::to_string(k) + " of the document";
      Json& member = stored.document[Json::string_t(key.begin(), key.end())];
      // A text of a large block of its own: a point of failure in the middle of the copy.
      const auto length = static_cast<std::size_t>(DocumentArena::kLargestChunkedBlock) + 1 +
                          static_cast<std::size_t>(k);
      member = Json::array({std::string(length, 'v'), k, Json::object()});
      if (k % 10 == 0) member.push_back(Json::array_t(5000, Json(k)));
    }
    for (std::size_t bytes : {48, 500, 5000, 50000}) {
      stored.arena->Free(stored.arena->Allocate(bytes), bytes);
    }
  }
  const Json before = HeapCopy(stored.document);
  const void* rootMembers = stored.document.get_ptr<const Json::object_t*>();
  for (const bool sticky : {false, true}) {
    bool moved = false;
    int n = 0;
    for (; !moved; ++n) {
      ASSERT_LT(n, 10000) << "the move never succeeds";
      const std::size_t reserved = stored.arena->ReservedBytes();
      const std::size_t live = stored.arena->LiveBytes();
      const std::size_t idle = stored.arena->IdleBytes();
      // Blocks kept from earlier moves would be taken without asking the heap.
      zep::spare_blocks::GiveAllBack();
      allocationsUntilRefusal = n;
      refuseFromThenOn = sticky;
      zeptest::SetAllocationHook(&Refuse);
      moved = zep::MoveIntoFreshMemory(stored.document, *stored.arena);
      zeptest::SetAllocationHook(nullptr);
      if (moved) break;
      const std::string where = std::string(sticky ? "every allocation from the " : "only the ") +
                                std::to_string(n) + "th refused";
      ASSERT_EQ(zeptest::TreeDifference(stored.document, before), "") << where;
      ASSERT_EQ(stored.document.get_ptr<const Json::object_t*>(), rootMembers) << where;
      ASSERT_EQ(stored.arena->ReservedBytes(), reserved) << where;
      ASSERT_EQ(stored.arena->LiveBytes(), live) << where;
      ASSERT_EQ(stored.arena->IdleBytes(), idle) << where;
    }
    EXPECT_GT(n, 40) << "the walk met the copy's allocations";
    EXPECT_EQ(zeptest::TreeDifference(stored.document, before), "");
    // The next walk starts from a document with idle blocks again.
    const ArenaScope scope(stored.arena.get());
    for (std::size_t bytes : {48, 500, 5000, 50000}) {
      stored.arena->Free(stored.arena->Allocate(bytes), bytes);
    }
    rootMembers = stored.document.get_ptr<const Json::object_t*>();
  }
#ifdef ZEP_TEST_FINDS_LEAKS
  // Every partial copy went with its fresh arena: nothing the walk allocated is unreachable.
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
}

}  // namespace
