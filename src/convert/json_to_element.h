// One JSON value as an element of a numeric wave: the conversion that a fill of a wave from
// nested arrays makes for every leaf. Values that the element type cannot take are not
// failures: they give a substitute and, unless quiet, a warning naming the leaf's position.
// And one JSON value as text, for a text element or a string variable.
#pragma once

#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "json/json.h"
#include "waves/element_types.h"
#include "waves/wave_types.h"

namespace zep {

// The warnings of a fill, each one line for the message area, in the order of the leaves.
using ConversionWarnings = std::vector<std::string>;

// `value` as an element of T. Values that T cannot take are not failures: the result is 0
// (integers) or NaN (floats), and unless `warnings` is null a warning naming the position
// index[0..3] is added to it.
template <NumericElement T>
T JsonToWaveElement(const Json& value, const ElementIndex& index, ConversionWarnings* warnings);

// What an element that cannot take a value gets instead: NaN for floats, 0 for integers.
template <NumericElement T>
constexpr T SubstituteValue() {
  if constexpr (std::is_floating_point_v<T>) {
    return std::numeric_limits<T>::quiet_NaN();
  } else {
    return T{0};
  }
}

// The text of a string value. Any other kind raises 10012 with the library's own complaint
// about the kind it found; callers that take a null as the empty text test for it first.
const Json::string_t& StringOf(const Json& value);

// The leaves that convert without a refusal and without reading text, converted here as
// JsonToNumber converts them (the same value, bit for bit); false for every other leaf,
// which takes the general conversion with its warning. Inline: a fill makes it per leaf.
template <NumericElement T>
bool ConvertsDirectly(const Json& leaf, T& out) {
  switch (leaf.type()) {
    case JsonKind::number_float:
      if constexpr (std::is_floating_point_v<T>) {
        out = static_cast<T>(*leaf.get_ptr<const Json::number_float_t*>());
        return true;
      } else {
        return false;
      }
    case JsonKind::number_integer:
      if constexpr (std::is_unsigned_v<T>) {
        return false;
      } else {
        out = static_cast<T>(*leaf.get_ptr<const Json::number_integer_t*>());
        return true;
      }
    case JsonKind::number_unsigned:
      out = static_cast<T>(*leaf.get_ptr<const Json::number_unsigned_t*>());
      return true;
    case JsonKind::null:
      out = SubstituteValue<T>();
      return true;
    case JsonKind::boolean:
      out = *leaf.get_ptr<const Json::boolean_t*>() ? T{1} : T{0};
      return true;
    default:
      return false;
  }
}

// JsonToWaveElement, with the common leaves converted in line.
template <NumericElement T>
T ConvertLeaf(const Json& leaf, const ElementIndex& index, ConversionWarnings* warnings) {
  T value;
  if (ConvertsDirectly(leaf, value)) return value;
  return JsonToWaveElement<T>(leaf, index, warnings);
}

}  // namespace zep
