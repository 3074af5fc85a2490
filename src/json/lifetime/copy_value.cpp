#include "json/lifetime/copy_value.h"

#include <algorithm>

#include "json/lifetime/take_apart.h"

namespace zep {
namespace {

bool HasChildren(const Json& value) { return value.is_structured() && !value.empty(); }

// Whether no child of the container `value` has children of its own: then the library's copy
// of it, failing part way, destroys only scalars and empty containers, which allocates nothing,
// and it may make the whole copy at its own pace.
bool HasNoGrandchildren(const Json& value) {
  if (const auto* elements = value.get_ptr<const Json::array_t*>()) {
    return std::none_of(elements->begin(), elements->end(), HasChildren);
  }
  const auto& members = *value.get_ptr<const Json::object_t*>();
  return std::none_of(members.begin(), members.end(),
                      [](const auto& member) { return HasChildren(member.second); });
}

// Whether the library's copy of `value`, nested at most `depthBound` deep, is safe: a value
// that bound keeps from having grandchildren (a child of depth 1 at most is a scalar or an
// empty container), which spares the search through large flat arrays; else a scalar or an
// empty container, looked at in place, as most children are; a container with children only
// when they have none.
inline bool IsFlat(const Json& value, std::size_t depthBound) {
  return depthBound <= 2 || !HasChildren(value) || HasNoGrandchildren(value);
}

// Fills `copy`, an empty container of the kind of `source`, which nests at most `depthBound`
// deep: first its room for all of the source's children, so that appending them never moves
// it, then the children one by one. A flat child is the library's copy, made whole where it
// goes, and failing adds nothing. Any other goes in empty before its children are copied, so
// that `copy` is a whole value at every step. The names come in their source's order, each
// after the last: appended without a search.
void CopyChildren(const Json& source, Json& copy, std::size_t depthBound) {
  const std::size_t childBound = depthBound - 1;
  if (const auto* elements = source.get_ptr<const Json::array_t*>()) {
    Json::array_t& into = *copy.get_ptr<Json::array_t*>();
    into.reserve(elements->size());
    for (const Json& element : *elements) {
      if (IsFlat(element, childBound)) {
        into.emplace_back(element);
      } else {
        CopyChildren(element, into.emplace_back(element.type()), childBound);
      }
    }
  } else {
    const Json::object_t& members = *source.get_ptr<const Json::object_t*>();
    Json::object_t& into = *copy.get_ptr<Json::object_t*>();
    into.reserve(members.size());
    for (const auto& [name, value] : members) {
      if (IsFlat(value, childBound)) {
        into.AppendInOrder(name, value);
      } else {
        CopyChildren(value, into.AppendInOrder(name, value.type())->second, childBound);
      }
    }
  }
}

}  // namespace

Json CopyValue(const Json& source, std::size_t depthBound) {
  if (IsFlat(source, depthBound)) return source;
  Json copy(source.type());
  try {
    CopyChildren(source, copy, depthBound);
  } catch (...) {
    TakeApart(copy);
    throw;
  }
  return copy;
}

}  // namespace zep
