/*
 * Turns one JSON value into a wave element or into text. Number conversion is left to
 * JsonToNumber; when that raises, the exception's code selects the warning's wording and the
 * element gets a substitute, so a fill carries on. Text has no substitute: a value of another kind
 * raises.
 */
#include "convert/json_to_element.h"

#include <cstdint>
#include <string>

#include <fmt/format.h>

#include "abi/orvan_exception.h"
#include "convert/numbers.h"

namespace zep {
namespace {

std::string RefusalWarning(int32_t code, const Json& value, const ElementIndex& index) {
  switch (code) {
    // Raised for a signed integer meant for an unsigned element: -3 into uint8_t stores 0 and the
    // warning ends in "Found: -3".
    case SignedToUnsignedRefusal: {
      std::string text = fmt::format(
          "Warning: Attempt to convert signed integer to unsigned integer at array position "
          "[{}, {}, {}, {}], put 0 instead in wave.",
          index[0], index[1], index[2], index[3]);
      if (value.is_number()) text += fmt::format(" Found: {}\n", value.get<int64_t>());
      return text;
    }
    case FloatToIntegerRefusal:
      return fmt::format(
          "Warning: Attempt to read floating point value to integer at array position "
          "[{}, {}, {}, {}], put 0 instead in wave. Found: {}\n",
          index[0], index[1], index[2], index[3], value.get<double>());
    default: {
      std::string text = fmt::format(
          "Warning: Can not convert {} to number at array position [{}, {}, {}, {}], put NaN "
          "instead in wave.",
          value.type_name(), index[0], index[1], index[2], index[3]);
      if (value.is_string()) {
        text += " Found string: ";
        text += value.get_ref<const Json::string_t&>();
      }
      return text;
    }
  }
}

}  // namespace

template <NumericElement T>
T JsonToWaveElement(const Json& value, const ElementIndex& index, ConversionWarnings* warnings) {
  try {
    return JsonToNumber<T>(value);
  } catch (const OrvanException& e) {
    // Only the code is used; the exception's own message is dropped. Quiet callers pass null,
    // which also saves the formatting.
    if (warnings != nullptr) warnings->push_back(RefusalWarning(e.Code(), value, index));
    return SubstituteValue<T>();
  }
}

const Json::string_t& StringOf(const Json& value) {
  if (!value.is_string()) {
    // The library's own conversion words the complaint; it cannot succeed here.
    try {
      static_cast<void>(value.get<Json::string_t>());
    } catch (const Json::type_error& e) {
      Raise(ERR_CONVERSION, "Can not convert requested value to string: {}", e);
    }
  }
  // Refers into the document without a copy, so it is valid only while `value` lives unchanged.
  return value.get_ref<const Json::string_t&>();
}

// The template's body is visible only here, so each element type that other sources use must be
// instantiated.
#define ZEP_INSTANTIATE_ELEMENT_CONVERSION(code, T, name) \
  template T JsonToWaveElement<T>(const Json&, const ElementIndex&, ConversionWarnings*);
ZEP_ELEMENT_TYPES(ZEP_INSTANTIATE_ELEMENT_CONVERSION)
#undef ZEP_INSTANTIATE_ELEMENT_CONVERSION

}  // namespace zep
