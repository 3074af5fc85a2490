// Builds a document from the values of a text as they arrive, without recursion: the
// elements of every open array and the members of every open object wait on stacks and
// become their container when it closes, so that each array and each object's members are
// allocated once at their final size, the members in name order with their names built in
// place. They wait in segments (json/reading/segmented_stack.h), so that the
// stacks' growth leaves no freed blocks behind. Internal to the front end.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "json/json.h"
#include "json/lifetime/forget_value.h"
#include "json/lifetime/take_apart.h"
#include "json/reading/segmented_stack.h"

// The library links each value to its container only in its diagnostics mode, which the
// front end does not do; a build with it would get documents without those links.
#if JSON_DIAGNOSTICS
#error "the JSON front end builds documents without the library's parent links"
#endif

namespace zep::json_text {

class TreeStack {
 public:
  TreeStack() = default;
  TreeStack(const TreeStack&) = delete;
  TreeStack& operator=(const TreeStack&) = delete;
  // Values left pending (a refused or failed text) in a document's memory are forgotten,
  // not destroyed: they go with that memory, and nothing allocates while they go, which the
  // library's destructor of a container would. Values of no document are taken apart.
  ~TreeStack() {
    values_.ForEachRun(0, [](Json* first, Json* last) {
      for (Json* value = first; value != last; ++value) Forget(*value);
    });
  }

  // False when the container would nest deeper than kMaxNestingDepth.
  bool Open(bool isObject) {
    if (frames_.size() == kMaxNestingDepth) return false;
    frames_.push_back({values_.size(), keys_.size(), escapedKeys_.size(), isObject});
    if (frames_.size() > deepest_) deepest_ = frames_.size();
    return true;
  }

  // A member's name; its value is the next one added or closed. The name is kept as a view
  // until its object closes, when it is built once, in the member. A view into the text lasts
  // the whole parse; one into the reader's buffer of decoded text (a name that held an escape)
  // would not, so such a name is copied aside first.
  void AddKey(std::string_view key, bool viewsTheText) {
    if (!viewsTheText) key = escapedKeys_.emplace_back(key);
    keys_.emplace_back(key);
  }

  template <class Value>
  void Add(Value&& value) {
    values_.emplace_back(std::forward<Value>(value));
  }

  void Close() {
    const Frame frame = frames_.back();
    frames_.pop_back();
    if (frame.isObject) {
      Json object = BuildObject(frame);
      values_.PopTo(frame.start);
      keys_.PopTo(frame.firstKey);
      escapedKeys_.PopTo(frame.firstEscapedKey);
      values_.emplace_back(std::move(object));
      return;
    }
    // The elements wait on the stack, so that the array is allocated once at its size. The
    // array is a value before it gets them, its room reserved: once the first element has
    // moved in nothing allocates (the array takes its first element's place, in a segment the
    // stack keeps), so no array of children is ever left to a destructor that allocates.
    const std::size_t count = values_.size() - frame.start;
    Json array(JsonKind::array);
    Json::array_t& elements = *array.get_ptr<Json::array_t*>();
    elements.reserve(count);
    if (Json* first = values_.Contiguous(frame.start)) {
      elements.insert(elements.end(), std::make_move_iterator(first),
                      std::make_move_iterator(first + count));
    } else {
      values_.MoveAppendTo(frame.start, elements);
    }
    values_.PopTo(frame.start);
    Add(std::move(array));
  }

  bool AllClosed() const { return frames_.empty(); }
  bool InObject() const { return frames_.back().isObject; }
  std::size_t DeepestLevel() const { return deepest_; }
  Json TakeRoot() { return std::move(values_[0]); }

 private:
  struct Frame {
    std::size_t start;            // where the elements or the members' values begin
    std::size_t firstKey;         // objects: where the members' names begin
    std::size_t firstEscapedKey;  // objects: where the copies of their escaped names begin
    bool isObject;
  };

  static void Forget(Json& value) noexcept {
    if (CurrentArena() != nullptr) {
      ForgetValue(value);
    } else {
      TakeApart(value);
    }
  }

  // The object of the members waiting above `frame`. Their names and values lie in one
  // segment each for almost every object; those of an object that straddles segments are
  // first moved side by side.
  Json BuildObject(const Frame& frame) {
    const std::size_t count = values_.size() - frame.start;
    std::string_view* keys = keys_.Contiguous(frame.firstKey);
    Json* values = values_.Contiguous(frame.start);
    if (keys != nullptr && values != nullptr) return BuildObject(count, keys, values);
    std::vector<std::string_view> sideKeys;
    std::vector<Json> sideValues;
    sideKeys.reserve(count);
    sideValues.reserve(count);
    keys_.MoveAppendTo(frame.firstKey, sideKeys);
    values_.MoveAppendTo(frame.start, sideValues);
    try {
      return BuildObject(count, sideKeys.data(), sideValues.data());
    } catch (...) {
      for (Json& value : sideValues) Forget(value);
      throw;
    }
  }

  // The members are taken in the order of their names (usually the order they came in,
  // which is checked first); of a repeated name the last value is kept, as in the library's
  // documents. Each name is built once, in its member, and the object's members are made in
  // one block at its size. Should that fail, the values are back where they waited.
  Json BuildObject(std::size_t count, const std::string_view* keys, Json* values) {
    bool ascending = true;
    for (std::size_t i = 1; i < count && ascending; ++i) ascending = keys[i - 1] < keys[i];
    Json object(JsonKind::object);
    Json::object_t& members = *object.get_ptr<Json::object_t*>();
    if (ascending) {
      members.AdoptSorted(
          count, [keys](std::size_t n) { return keys[n]; },
          [values](std::size_t n) -> Json& { return values[n]; });
      return object;
    }
    order_.clear();
    for (std::size_t i = 0; i < count; ++i) order_.push_back(static_cast<std::uint32_t>(i));
    SortStably(keys);
    // Of equal names, sorted stably, the last one is the value that stays.
    std::size_t kept = 0;
    for (std::size_t n = 0; n < count; ++n) {
      if (n + 1 < count && keys[order_[n + 1]] == keys[order_[n]]) continue;
      order_[kept++] = order_[n];
    }
    members.AdoptSorted(
        kept, [this, keys](std::size_t n) { return keys[order_[n]]; },
        [this, values](std::size_t n) -> Json& { return values[order_[n]]; });
    return object;
  }

  // Sorts order_ by the names it points to, equal names in the order they came. The members
  // of most objects that come unsorted are few: those are inserted one by one, each at the
  // place a binary search finds, which std::stable_sort would do only after asking the heap
  // for a buffer.
  void SortStably(const std::string_view* keys) {
    const auto byName = [keys](std::uint32_t a, std::uint32_t b) { return keys[a] < keys[b]; };
    constexpr std::size_t kInsertedOneByOne = 64;
    if (order_.size() > kInsertedOneByOne) {
      std::stable_sort(order_.begin(), order_.end(), byName);
      return;
    }
    for (auto next = order_.begin() + 1; next < order_.end(); ++next) {
      const std::uint32_t member = *next;
      const auto at = std::upper_bound(order_.begin(), next, member, byName);
      std::move_backward(at, next, next + 1);
      *at = member;
    }
  }

  SegmentedStack<Json> values_;
  SegmentedStack<std::string_view> keys_;
  SegmentedStack<std::string> escapedKeys_;
  std::vector<Frame> frames_;
  std::vector<std::uint32_t> order_;
  std::size_t deepest_ = 0;
};

}  // namespace zep::json_text
