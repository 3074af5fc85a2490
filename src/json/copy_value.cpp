#include "json/copy_value.h"

#include "json/take_apart.h"

namespace zep {
namespace {

// A scalar copied, or an empty container of the source's kind; an array with room for all of
// the source's elements, so that appending them never moves it.
Json ShallowCopy(const Json& source) {
  if (source.is_array()) {
    Json array(JsonKind::array);
    array.get_ptr<Json::array_t*>()->reserve(source.size());
    return array;
  }
  if (source.is_object()) return Json(JsonKind::object);
  return source;
}

// Fills `copy`, the ShallowCopy of `source`. Each child is attached before its own children
// are copied, so that whatever fails leaves `copy` a whole value.
void CopyChildren(const Json& source, Json& copy) {
  if (const auto* elements = source.get_ptr<const Json::array_t*>()) {
    Json::array_t& into = *copy.get_ptr<Json::array_t*>();
    for (const Json& element : *elements) {
      into.push_back(ShallowCopy(element));
      CopyChildren(element, into.back());
    }
  } else if (const auto* members = source.get_ptr<const Json::object_t*>()) {
    Json::object_t& into = *copy.get_ptr<Json::object_t*>();
    for (const auto& [name, value] : *members) {
      // The names come in order: each member goes at the end, where the hint points.
      const auto member = into.emplace_hint(into.end(), name, ShallowCopy(value));
      CopyChildren(value, member->second);
    }
  }
}

}  // namespace

Json CopyValue(const Json& source) {
  Json copy = ShallowCopy(source);
  try {
    CopyChildren(source, copy);
  } catch (...) {
    TakeApart(copy);
    throw;
  }
  return copy;
}

}  // namespace zep
