// The library destroys a non-empty array or object by first moving its children onto a
// vector of its own, from the heap, inside a noexcept destructor: when that allocation fails
// the process ends. The module takes such values apart itself before it lets them go, so
// that the library only ever destroys scalars and empty containers, which allocate nothing.
#pragma once

#include "json/json.h"

namespace zep {

// Empties a container that has children, from the innermost outwards, last first.
void TakeApartChildren(Json& container) noexcept;

// Leaves `value` a scalar or an empty container. Allocates nothing and does not recurse, so it
// is safe on any stack, for any depth, and while memory is exhausted. Inline, as most values
// let go of (a replaced number or text, a value already moved into the document) have no
// children.
inline void TakeApart(Json& value) noexcept {
  if (value.is_structured() && !value.empty()) TakeApartChildren(value);
}

// Takes the value apart when the scope ends, on success and on an exception alike: for a
// value the module builds, replaces or moves out, and then drops.
class TakenApartOnExit {
 public:
  explicit TakenApartOnExit(Json& value) noexcept : value_(value) {}
  ~TakenApartOnExit() { TakeApart(value_); }
  TakenApartOnExit(const TakenApartOnExit&) = delete;
  TakenApartOnExit& operator=(const TakenApartOnExit&) = delete;

 private:
  Json& value_;
};

// Puts `value` where `place` was, then takes the old value apart: the replacement of a
// member, an element or a whole document that cannot end the process.
void ReplaceValue(Json& place, Json&& value) noexcept;

}  // namespace zep
