// Builds a document from the values of a text as they arrive, without recursion: the
// elements of every open array wait on one stack and become their array when it closes, so
// that each array is allocated once at its final size; members go into their object as they
// come. Internal to the front end.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "json/json.h"

// The library links each value to its container only in its diagnostics mode, which the
// front end does not do; a build with it would get documents without those links.
#if JSON_DIAGNOSTICS
#error "the JSON front end builds documents without the library's parent links"
#endif

namespace zep::json_text {

class TreeStack {
 public:
  // False when the container would nest deeper than kMaxNestingDepth.
  bool Open(bool isObject) {
    if (frames_.size() == kMaxNestingDepth) return false;
    // An object is made at once and its members go straight into it, each node allocated
    // when its key arrives, as the library does: a dump later walks the members in the
    // order the allocator laid them out.
    if (isObject) values_.emplace_back(JsonKind::object);
    frames_.push_back({values_.size(), isObject, {}});
    if (frames_.size() > deepest_) deepest_ = frames_.size();
    return true;
  }

  // A member's name; its value is the next one added or closed. A repeated name finds the
  // member already there, whose value the new one replaces, as in the library's documents.
  void AddKey(std::string_view key) {
    Frame& frame = frames_.back();
    Json::object_t& members = *values_[frame.start - 1].get_ptr<Json::object_t*>();
    // Names often arrive in order; then the hint makes each insertion constant time.
    frame.member = members.emplace_hint(members.end(), std::piecewise_construct,
                                        std::forward_as_tuple(key), std::forward_as_tuple());
  }

  template <class Value>
  void Add(Value&& value) {
    if (!frames_.empty() && frames_.back().isObject) {
      frames_.back().member->second = Json(std::forward<Value>(value));
    } else {
      values_.emplace_back(std::forward<Value>(value));
    }
  }

  void Close() {
    const Frame frame = frames_.back();
    frames_.pop_back();
    if (frame.isObject) {
      Json object = std::move(values_.back());
      values_.pop_back();
      Add(std::move(object));
      return;
    }
    // The elements wait on the stack, so that the array is allocated once at its size.
    const auto first = values_.begin() + static_cast<std::ptrdiff_t>(frame.start);
    Json::array_t elements(std::make_move_iterator(first), std::make_move_iterator(values_.end()));
    values_.erase(first, values_.end());
    Add(std::move(elements));
  }

  bool AllClosed() const { return frames_.empty(); }
  bool InObject() const { return frames_.back().isObject; }
  std::size_t DeepestLevel() const { return deepest_; }
  Json TakeRoot() { return std::move(values_.front()); }

 private:
  struct Frame {
    std::size_t start;  // arrays: where the elements begin; objects: one past the object
    bool isObject;
    Json::object_t::iterator member;  // objects: the member whose value comes next
  };
  std::vector<Json> values_;
  std::vector<Frame> frames_;
  std::size_t deepest_ = 0;
};

}  // namespace zep::json_text
