#include "json/lifetime/take_apart.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>
#include <utility>

namespace zep {
namespace {

bool HasChildren(const Json& value) noexcept { return value.is_structured() && !value.empty(); }

// The last element of a non-empty array, or the value of the last member of a non-empty object.
Json& LastChild(Json& container) noexcept {
  if (auto* array = container.get_ptr<Json::array_t*>()) return array->back();
  auto* object = container.get_ptr<Json::object_t*>();
  return std::prev(object->end())->second;
}

// Only ever called once the last child holds no children of its own, so that its
// destruction allocates nothing.
void RemoveLastChild(Json& container) noexcept {
  if (auto* array = container.get_ptr<Json::array_t*>()) {
    array->pop_back();
    return;
  }
  auto* object = container.get_ptr<Json::object_t*>();
  object->erase(std::prev(object->end()));
}

}  // namespace

void TakeApartChildren(Json& value) noexcept {
  // The containers from `value` down to the one being emptied, each the last child of the one
  // before. When the path outgrows the window only its deeper half is kept; once that half is
  // emptied the walk starts again from `value` and descends along the last children to what is
  // left.
  constexpr std::size_t kWindow = 128;
  std::array<Json*, kWindow> path{};
  while (HasChildren(value)) {
    std::size_t depth = 0;
    path[depth++] = &value;
    while (depth > 0) {
      Json& container = *path[depth - 1];
      if (container.empty()) {
        --depth;
        continue;
      }
      Json& last = LastChild(container);
      if (!HasChildren(last)) {
        RemoveLastChild(container);
        continue;
      }
      if (depth == kWindow) {
        std::move(path.begin() + kWindow / 2, path.end(), path.begin());
        depth = kWindow / 2;
      }
      path[depth++] = &last;
    }
  }
}

void ReplaceValue(Json& place, Json&& value) noexcept {
  Json old(std::move(place));
  place = std::move(value);
  TakeApart(old);
}

}  // namespace zep
