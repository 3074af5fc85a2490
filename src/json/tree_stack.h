// Builds a document from the values of a text as they arrive, without recursion: the values
// of every open array and object wait on one stack and become their container when it
// closes, so that each array is allocated once at its final size. Internal to the front end.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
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
    frames_.push_back({values_.size(), keys_.size(), isObject});
    if (frames_.size() > deepest_) deepest_ = frames_.size();
    return true;
  }

  template <class Value>
  void Add(Value&& value) {
    values_.emplace_back(std::forward<Value>(value));
  }

  void AddKey(std::string_view key) { keys_.emplace_back(key); }

  void Close() {
    const Frame frame = frames_.back();
    frames_.pop_back();
    const auto first = values_.begin() + static_cast<std::ptrdiff_t>(frame.valueStart);
    if (frame.isObject) {
      Json object(JsonKind::object);
      auto& members = *object.get_ptr<Json::object_t*>();
      auto key = keys_.begin() + static_cast<std::ptrdiff_t>(frame.keyStart);
      // Keys often arrive in order, and then the hint makes each insertion constant time. A
      // repeated key takes the later value, as in the library's documents.
      for (auto value = first; value != values_.end(); ++value, ++key) {
        members.insert_or_assign(members.end(), std::move(*key), std::move(*value));
      }
      keys_.erase(keys_.begin() + static_cast<std::ptrdiff_t>(frame.keyStart), keys_.end());
      values_.erase(first, values_.end());
      values_.push_back(std::move(object));
    } else {
      Json::array_t elements(std::make_move_iterator(first),
                             std::make_move_iterator(values_.end()));
      values_.erase(first, values_.end());
      values_.emplace_back(std::move(elements));
    }
  }

  bool AllClosed() const { return frames_.empty(); }
  bool InObject() const { return frames_.back().isObject; }
  std::size_t DeepestLevel() const { return deepest_; }
  Json TakeRoot() { return std::move(values_.front()); }

 private:
  struct Frame {
    std::size_t valueStart;
    std::size_t keyStart;
    bool isObject;
  };
  std::vector<Json> values_;
  std::vector<std::string> keys_;
  std::vector<Frame> frames_;
  std::size_t deepest_ = 0;
};

}  // namespace zep::json_text
