#include "json/sorted_members.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <new>
#include <random>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "json/json.h"
#include "json/reading/front_end.h"

namespace zep {
namespace {

// What the library's code takes from its object type, as std::map gives it.
using Members = Json::object_t;
static_assert(std::is_same_v<Members::key_type, Json::string_t>);
static_assert(std::is_same_v<Members::mapped_type, Json>);
static_assert(std::is_same_v<Members::value_type, std::pair<const Json::string_t, Json>>);
static_assert(
    std::is_same_v<Members::allocator_type, ArenaAllocator<std::pair<const Json::string_t, Json>>>);
static_assert(std::is_same_v<std::iterator_traits<Members::iterator>::iterator_category,
                             std::bidirectional_iterator_tag>);
static_assert(std::is_convertible_v<Members::iterator, Members::const_iterator>);
static_assert(std::is_nothrow_move_constructible_v<Members>);
static_assert(sizeof(Members) == 16, "an object takes one granule of a document's memory");

// The library's value type with the map it uses by default: every other part the same.
using MapJson = nlohmann::basic_json<std::map, std::vector, JsonString, bool, std::int64_t,
                                     std::uint64_t, double, ArenaAllocator>;

JsonString Named(const std::string& text) { return JsonString(text); }
JsonString NameOf(std::size_t i) { return Named("m" + std::to_string(i * 7919 % 1000)); }

// The same calls on a document of each type give the same document and the same answers, in
// both forms of the object (small, and past the size where changes move it into a map).
TEST(SortedMembers, EveryOperationOfTheLibraryAsWithTheMap) {
  for (const std::size_t count : {std::size_t{5}, kMaxFlatChangeSize + 50, std::size_t{1000}}) {
    Json ours(JsonKind::object);
    MapJson map(MapJson::value_t::object);
    for (std::size_t i = 0; i < count; ++i) {
      ours[NameOf(i)] = i;
      map[NameOf(i)] = i;
      ours.emplace(NameOf(i / 2), "refused");  // a name that is there keeps its value
      map.emplace(NameOf(i / 2), "refused");
    }
    EXPECT_EQ(ours.get_ptr<Json::object_t*>()->IsFlat(), count < kMaxFlatChangeSize);
    ours.update(Json{{"m1", "updated"}, {"zz", {{"a", 1}}}});
    map.update(MapJson{{"m1", "updated"}, {"zz", {{"a", 1}}}});
    ours.erase(ours.find(NameOf(3)));
    map.erase(map.find(NameOf(3)));
    EXPECT_EQ(ours.erase(NameOf(4)), map.erase(NameOf(4)));
    EXPECT_EQ(ours.erase("no such member"), 0U);
    ours.erase(std::next(ours.begin(), 1), std::next(ours.begin(), 3));
    map.erase(std::next(map.begin(), 1), std::next(map.begin(), 3));
    ours.push_back({"pushed", true});
    map.push_back({"pushed", true});
    ASSERT_EQ(ours.dump(), map.dump()) << count;

    Json copy = ours;  // a copy is flat, whatever the form of what it copies
    EXPECT_TRUE(copy.get_ptr<Json::object_t*>()->IsFlat());
    EXPECT_EQ(copy, ours);
    copy["m0"] = 2.5;
    EXPECT_NE(copy, ours);
    EXPECT_EQ(copy < ours, MapJson::parse(copy.dump()) < map);
    Json merged(JsonKind::object);
    merged.insert(ours.begin(), ours.end());
    EXPECT_EQ(merged, ours);

    EXPECT_EQ(ours.size(), map.size());
    EXPECT_EQ(ours.at("zz").at("a"), 1);
    EXPECT_EQ(ours.value("missing", -1), -1);
    EXPECT_EQ(ours.count("zz"), 1U);
    EXPECT_EQ(ours[Json::json_pointer("/zz/a")], 1);
    EXPECT_THROW(static_cast<void>(ours.at(Json::json_pointer("/none"))), Json::out_of_range);
    std::vector<JsonString> keys;
    for (const auto& member : ours.items()) keys.emplace_back(member.key());
    std::vector<JsonString> mapKeys;
    for (const auto& member : map.items()) mapKeys.emplace_back(member.key());
    EXPECT_EQ(keys, mapKeys);
    EXPECT_EQ(std::prev(ours.end()).key(), std::prev(map.end()).key());
    EXPECT_EQ(ours.rbegin().key(), map.rbegin().key());
  }
}

// A random walk of adds, replacements and removals against a std::map, through both forms:
// at every step the members, in order, are the model's.
TEST(SortedMembers, RandomChangesKeepTheOrderOfAMap) {
  std::mt19937 random(7);
  Members members;
  std::map<std::string, int, std::less<>> model;
  for (int step = 0; step < 6000; ++step) {
    const std::string name = "k" + std::to_string(random() % 400);
    const auto what = random() % 10;
    if (what < 5) {
      members[Json::string_t(name)] = step;
      model[name] = step;
    } else if (what < 6) {
      const auto [at, added] = members.emplace(std::string_view(name), step);
      const auto [modelAt, modelAdded] = model.emplace(name, step);
      EXPECT_EQ(added, modelAdded);
      EXPECT_EQ(at->second, modelAt->second);
    } else if (what < 9) {
      EXPECT_EQ(members.erase(std::string_view(name)), model.erase(name));
    } else if (!model.empty()) {
      // The member after the one removed is the model's.
      const auto at = members.find(std::string_view(model.begin()->first));
      const auto next = members.erase(at);
      const auto modelNext = model.erase(model.begin());
      EXPECT_EQ(next == members.end(), modelNext == model.end());
      if (modelNext != model.end()) {
        EXPECT_EQ(std::string_view(next->first), modelNext->first);
      }
    }
    if (step % 97 == 0 || step > 5900) {
      ASSERT_EQ(members.size(), model.size());
      auto m = model.begin();
      for (const auto& [key, value] : members) {
        ASSERT_EQ(std::string_view(key), m->first) << step;
        ASSERT_EQ(value, m->second);
        ++m;
      }
    }
  }
  EXPECT_FALSE(members.IsFlat()) << "the walk reached the tree form";
}

// Every name of up to three bytes from five that order differently (the zero byte, letters,
// bytes above 0x7f, which order unsigned), sorted as the model map sorts them.
std::vector<std::string> ShortNames() {
  const std::string bytes("\0ab\x80\xff", 5);
  std::vector<std::string> names{""};
  for (std::size_t from = 0, length = 1; length <= 3; ++length) {
    const std::size_t to = names.size();
    for (std::size_t i = from; i < to; ++i) {
      for (const char byte : bytes) names.push_back(names[i] + byte);
    }
    from = to;
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A flat object finds each of its members and nothing else, as a map does: names that begin
// others, that others begin, that share a first byte or differ only in their last, looked for
// as views and as the document's strings, at sizes from none to more than any change keeps
// flat.
TEST(SortedMembers, AFlatObjectFindsWhatTheMapFinds) {
  const std::vector<std::string> names = ShortNames();
  for (const std::size_t count :
       {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{5},
        kMaxFlatChangeSize, kMaxFlatChangeSize + 1, std::size_t{40}, names.size()}) {
    Members members;
    std::map<std::string, int, std::less<>> model;
    for (std::size_t k = 0; k < count; ++k) {
      const std::string& name = names[k * names.size() / count];
      // In ascending order every member goes in at the end, which keeps the object flat.
      members.emplace(std::string_view(name), static_cast<int>(k));
      model.emplace(name, static_cast<int>(k));
    }
    ASSERT_TRUE(members.IsFlat()) << count;
    const Members& found = members;
    for (const std::string& name : names) {
      const auto expected = model.find(name);
      const auto byView = found.find(std::string_view(name));
      const auto byString = found.find(Json::string_t(name));
      ASSERT_EQ(byView == found.end(), expected == model.end()) << count << " " << name.size();
      ASSERT_TRUE(byString == byView);
      if (expected == model.end()) continue;
      EXPECT_EQ(std::string_view(byView->first), expected->first);
      EXPECT_EQ(byView->second, expected->second);
    }
  }
}

// In the tree form the members stay where they are while others come and go, as a map's do.
TEST(SortedMembers, TheTreeFormKeepsMembersInPlace) {
  Json object(JsonKind::object);
  for (std::size_t i = 0; i <= kMaxFlatChangeSize; ++i) object[NameOf(i)] = i;
  object["a"] = "first";  // a change in the middle: into the tree form
  ASSERT_FALSE(object.get_ptr<Json::object_t*>()->IsFlat());
  Json* held = &object["m500"];
  const auto iterator = object.find("m500");
  for (std::size_t i = 0; i < 2000; ++i) object[Named("n" + std::to_string(i))] = i;
  for (std::size_t i = 0; i < 1000; i += 2) object.erase(Named("n" + std::to_string(i)));
  EXPECT_EQ(held, &*iterator);
  EXPECT_EQ(held, &object["m500"]);
}

// A parsed object stays flat at any size; its first change in the middle, an add or a
// removal, moves it into the tree form with the members and their order as they were.
TEST(SortedMembers, ALargeFlatObjectMovesIntoTheTreeAtItsFirstChangeInTheMiddle) {
  std::string text = "{";
  for (std::size_t i = 0; i < 1000; ++i)
    text += "\"" + std::string(std::string_view(NameOf(i))) + "\":" + std::to_string(i) + ",";
  text += "\"zzz\":0}";
  for (const bool byRemoval : {false, true}) {
    Json object = ReadJsonText(text)->value;
    ASSERT_TRUE(object.get_ptr<Json::object_t*>()->IsFlat());
    const JsonString before = object.dump();
    object["zzzz"] = 1;  // at the end: no move
    object.erase("zzzz");
    EXPECT_TRUE(object.get_ptr<Json::object_t*>()->IsFlat());
    if (byRemoval) {
      const Json value = object["m5"];
      const auto next = object.erase(object.find("m5"));
      EXPECT_EQ(next.key(), "m50");
      object["m5"] = value;
    } else {
      object["m5+"] = 0;
      object.erase("m5+");
    }
    EXPECT_FALSE(object.get_ptr<Json::object_t*>()->IsFlat());
    EXPECT_EQ(object.dump(), before);
  }
}

// An allocator whose Nth allocation from now fails.
inline long allocationsBeforeFailure = -1;

template <class T>
struct FailingAllocator {
  using value_type = T;
  FailingAllocator() = default;
  template <class U>
  FailingAllocator(const FailingAllocator<U>& /*unused*/) {}  // NOLINT(google-explicit-constructor)
  T* allocate(std::size_t n) {
    if (allocationsBeforeFailure == 0) throw std::bad_alloc();
    if (allocationsBeforeFailure > 0) --allocationsBeforeFailure;
    return std::allocator<T>().allocate(n);
  }
  void deallocate(T* block, std::size_t n) noexcept { std::allocator<T>().deallocate(block, n); }
  friend bool operator==(const FailingAllocator&, const FailingAllocator&) { return true; }
};

using Name = std::basic_string<char, std::char_traits<char>, FailingAllocator<char>>;
using Failing =
    SortedMembers<Name, Name, std::less<>, FailingAllocator<std::pair<const Name, Name>>>;

std::string Contents(const Failing& members) {
  std::string text;
  for (const auto& [key, value] : members)
    text += std::string(key) + "=" + std::string(value) + ";";
  return text;
}

Name LongName(std::size_t i) {
  return Name("a name too long to be held inline, number ") + Name(std::to_string(i));
}

// Every change that fails for want of memory, at each of its allocations in turn, leaves the
// object as it was (and a build its values where they were), in either form and at every
// step between them: growth, the move into the tree, a removal that moves it there.
TEST(SortedMembers, AChangeThatRunsOutOfMemoryLeavesTheObjectAsItWas) {
  struct Case {
    std::size_t members;
    const char* what;
  };
  for (const Case& c : {Case{0, "add"}, Case{1, "add"}, Case{2, "add"}, Case{3, "add"},
                        Case{kMaxFlatChangeSize, "add"}, Case{kMaxFlatChangeSize, "remove"},
                        Case{kMaxFlatChangeSize + 5, "add"}, Case{4, "copy"},
                        Case{kMaxFlatChangeSize, "copy"}, Case{6, "build"}, Case{0, "append"},
                        Case{3, "append"}, Case{kMaxFlatChangeSize + 5, "append"},
                        Case{0, "append in order"}, Case{3, "append in order"},
                        Case{kMaxFlatChangeSize + 5, "append in order"}, Case{3, "reserve"}}) {
    bool succeeded = false;
    for (long failAt = 0; !succeeded; ++failAt) {
      allocationsBeforeFailure = -1;
      Failing members;
      // Reversed, so that the members' adds go to the front: changes in the middle.
      for (std::size_t i = c.members; i > 0; --i) members[LongName(2 * i)] = LongName(i);
      if (c.members == kMaxFlatChangeSize + 5) members[LongName(1)] = "into the tree";
      const std::string before = Contents(members);
      std::vector<Name> values(6, LongName(7));
      std::vector<Name> names;
      for (std::size_t i = 0; i < 6; ++i) names.push_back(LongName(i));
      allocationsBeforeFailure = failAt;
      try {
        const std::string what = c.what;
        if (what == "add") {
          members.emplace(LongName(3), LongName(3));
        } else if (what == "remove") {
          members.erase(members.find(LongName(4)));
        } else if (what == "append" || what == "append in order") {
          if (what == "append") {
            members.emplace_hint(members.end(), Name("zz, after every name"), LongName(5));
          } else {
            const Name last("zz, after every name");
            members.AppendInOrder(last, LongName(5));
          }
          allocationsBeforeFailure = -1;
          EXPECT_EQ(Contents(members),
                    before + "zz, after every name=" + std::string(LongName(5)) + ";");
        } else if (what == "reserve") {
          members.reserve(c.members + 8);
          EXPECT_EQ(Contents(members), before);
        } else if (what == "copy") {
          EXPECT_EQ(Contents(Failing(members)), before);
        } else {
          Failing built;
          built.AdoptSorted(
              names.size(), [&names](std::size_t n) { return std::string_view(names[n]); },
              [&values](std::size_t n) -> Name& { return values[n]; });
        }
        succeeded = true;
      } catch (const std::bad_alloc&) {
        allocationsBeforeFailure = -1;
        EXPECT_EQ(Contents(members), before) << c.what << " " << c.members << " at " << failAt;
        EXPECT_EQ(values, std::vector<Name>(6, LongName(7))) << "the values are back";
      }
      allocationsBeforeFailure = -1;
    }
  }
}

// A copy made in its source's order appends each member without a search; a hint that does
// not hold (not the end, or a name that belongs before the last) still puts the member where
// its name says, and a name there already is kept as it was.
TEST(SortedMembers, AHintThatDoesNotHoldStillKeepsTheOrder) {
  Members members;
  members.reserve(4);
  members.emplace_hint(members.end(), Json::string_t("b"), Json(2));
  members.emplace_hint(members.end(), Json::string_t("d"), Json(4));
  members.emplace_hint(members.end(), Json::string_t("a"), Json(1));
  members.emplace_hint(members.begin(), Json::string_t("c"), Json(3));
  const auto kept = members.emplace_hint(members.end(), Json::string_t("d"), Json(40));
  EXPECT_EQ(kept->second, Json(4));
  std::string order;
  for (const auto& [name, value] : members)
    order += std::string(name) + std::to_string(value.get<int>());
  EXPECT_EQ(order, "a1b2c3d4");
  EXPECT_TRUE(members.IsFlat());
}

// A removal that cannot move a large object into the tree form for want of memory moves its
// members down instead: removing never fails.
TEST(SortedMembers, ARemovalWithoutMemoryForTheTreeStillRemoves) {
  Failing members;
  std::vector<Name> names;
  std::vector<Name> values;
  for (std::size_t i = 0; i < 2 * kMaxFlatChangeSize; ++i) {
    names.push_back(LongName(1000 + i));
    values.emplace_back("v");
  }
  members.AdoptSorted(
      names.size(), [&names](std::size_t n) { return std::string_view(names[n]); },
      [&values](std::size_t n) -> Name& { return values[n]; });
  for (long failAt = 0; failAt < 4; ++failAt) {
    const Name name = LongName(static_cast<std::size_t>(1001 + 2 * failAt));
    allocationsBeforeFailure = failAt;
    EXPECT_EQ(members.erase(name), 1U);
    allocationsBeforeFailure = -1;
    EXPECT_TRUE(members.IsFlat());
  }
  EXPECT_EQ(members.size(), 2 * kMaxFlatChangeSize - 4);
  EXPECT_EQ(members.find(LongName(1001)), members.end());
  EXPECT_NE(members.find(LongName(1000)), members.end());
}

}  // namespace
}  // namespace zep
