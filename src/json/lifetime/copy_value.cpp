#include "json/lifetime/copy_value.h"

#include <algorithm>

#include "json/lifetime/take_apart.h"

namespace zep {
namespace {

bool HasChildren(const Json& value) { return value.is_structured() && !value.empty(); }

// Whether no child of `value` has children of its own: then the library's copy of it, failing
// part way, destroys only scalars and empty containers, which allocates nothing, and it may
// make the whole copy at its own pace.
bool IsFlat(const Json& value) {
  if (const auto* elements = value.get_ptr<const Json::array_t*>()) {
    return std::none_of(elements->begin(), elements->end(), HasChildren);
  }
  if (const auto* members = value.get_ptr<const Json::object_t*>()) {
    return std::none_of(members->begin(), members->end(),
                        [](const auto& member) { return HasChildren(member.second); });
  }
  return true;
}

// An empty container of the kind of `source`; an array with room for all of the source's
// elements, so that appending them never moves it.
Json EmptyLike(const Json& source) {
  if (source.is_array()) {
    Json array(JsonKind::array);
    array.get_ptr<Json::array_t*>()->reserve(source.size());
    return array;
  }
  Json object(JsonKind::object);
  object.get_ptr<Json::object_t*>()->reserve(source.size());
  return object;
}

// Fills `copy`, the EmptyLike of `source`. Each child is attached before its own children are
// copied, so that whatever fails leaves `copy` a whole value; a flat child is copied whole
// where it goes, and one that fails adds nothing.
void CopyChildren(const Json& source, Json& copy) {
  if (const auto* elements = source.get_ptr<const Json::array_t*>()) {
    Json::array_t& into = *copy.get_ptr<Json::array_t*>();
    for (const Json& element : *elements) {
      // Within the room reserved: appending never moves the array.
      if (IsFlat(element)) {
        into.emplace_back(element);
      } else {
        into.push_back(EmptyLike(element));
        CopyChildren(element, into.back());
      }
    }
  } else if (const auto* members = source.get_ptr<const Json::object_t*>()) {
    Json::object_t& into = *copy.get_ptr<Json::object_t*>();
    for (const auto& [name, value] : *members) {
      // The names come in order: each member goes at the end, where the hint points.
      if (IsFlat(value)) {
        into.emplace_hint(into.end(), name, value);
      } else {
        const auto member = into.emplace_hint(into.end(), name, EmptyLike(value));
        CopyChildren(value, member->second);
      }
    }
  }
}

}  // namespace

Json CopyValue(const Json& source) {
  if (IsFlat(source)) return source;
  Json copy = EmptyLike(source);
  try {
    CopyChildren(source, copy);
  } catch (...) {
    TakeApart(copy);
    throw;
  }
  return copy;
}

}  // namespace zep
