// The deep copy of a joined document: the same tree, and, with memory running out at any of
// its allocations and staying out, a std::bad_alloc with nothing of the copy left behind. The
// library's own copy ends the process there (its destructor of what it had copied allocates);
// under AddressSanitizer a block of the failed copy left behind is a leak.
#include <gtest/gtest.h>

#include <cstddef>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "json/json.h"
#include "json/lifetime/copy_value.h"
#include "json/lifetime/take_apart.h"
#include "json/nesting_depth.h"
#include "json/same_tree.h"
#include "support/refused_allocations.h"

namespace {

long gAllocationsUntilFailure = -1;  // -1: never refuse; else refuse from when it reaches 0

bool RefuseFromTheNth(std::size_t /*bytes*/) {
  if (gAllocationsUntilFailure < 0) return false;
  if (gAllocationsUntilFailure == 0) return true;
  --gAllocationsUntilFailure;
  return false;
}

// Every kind of value, containers with and without grandchildren, flat ones inside deep ones,
// texts too long for a string's own room, and an object whose members went in out of order
// until they moved into the tree form.
zep::Json Mixed() {
  zep::Json mixed = zep::Json::parse(R"({
    "flat": [1, 2.5, "a text long enough to need a block of its own", null, true, [], {}],
    "deep": [[1, [2, [3, {"k": "another text long enough for a block"}]]], {"o": {"p": [4]}}],
    "objects": {"a": {"b": 1, "c": [1, 2]}, "d": {}, "e": {"f": {"g": {"h": "i"}}}},
    "u": 18446744073709551615, "n": -9223372036854775808, "z": -0.0
  })");
  zep::Json& shuffled = mixed["shuffled"];
  for (std::size_t k = zep::kMaxFlatChangeSize + 4; k > 0; --k) {
    const zep::Json::string_t name("member " + std::to_string(k));
    shuffled[name] = k % 3 == 0 ? zep::Json{{"k", {k}}} : zep::Json(k);
  }
  return mixed;
}

// The depth bounds a copy is given: none known, and a document's exact depth, which lets it
// copy the containers that cannot have grandchildren without looking through them.
std::vector<std::size_t> BoundsOf(const zep::Json& value) {
  return {std::numeric_limits<std::size_t>::max(), zep::NestingDepth(value)};
}

TEST(CopyValue, GivesTheSameTreeForEveryKindOfValue) {
  const zep::Json source = Mixed();
  ASSERT_FALSE(source["shuffled"].get_ptr<const zep::Json::object_t*>()->IsFlat());
  for (const zep::Json& value :
       {source, source["flat"], source["deep"], source["objects"], source["shuffled"],
        source["deep"][0][1], source["u"], zep::Json(), zep::Json::array()}) {
    for (const std::size_t bound : BoundsOf(value)) {
      zep::Json copy = zep::CopyValue(value, bound);
      EXPECT_EQ(zeptest::TreeDifference(copy, value), "") << value.dump() << " bound " << bound;
      zep::TakeApart(copy);
    }
  }
}

TEST(CopyValue, RunningOutOfMemoryAtAnyPointLeavesNothingBehind) {
  zep::Json source = Mixed();
  for (const std::size_t bound : BoundsOf(source)) {
    long n = 0;
    for (;; ++n) {
      ASSERT_LT(n, 10000) << "the copy never succeeds";
      gAllocationsUntilFailure = n;
      zeptest::SetAllocationHook(&RefuseFromTheNth);
      bool failed = false;
      try {
        zep::Json copy = zep::CopyValue(source, bound);
        zeptest::SetAllocationHook(nullptr);
        EXPECT_EQ(zeptest::TreeDifference(copy, source), "");
        zep::TakeApart(copy);
      } catch (const std::bad_alloc&) {
        failed = true;
      }
      zeptest::SetAllocationHook(nullptr);
      gAllocationsUntilFailure = -1;
      if (!failed) break;
    }
    // Failures before the first container was whole, inside nested ones, and between members.
    EXPECT_GT(n, 20) << "bound " << bound;
  }
  zep::TakeApart(source);
}

}  // namespace
