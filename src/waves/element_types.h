// The numeric element types of waves, written down once as one table. Everything that depends
// on the element type derives from its rows: the C++ type of a code (VisitNumericType), the
// code of a C++ type (kWaveTypeOf), which waves an accessor takes (HoldsElementsOf), how the
// host carries an element (kTravelsAsDouble), the names in the accessors' messages, and every
// list of explicit instantiations. Adding a type is adding its row; a type without a row does
// not satisfy NumericElement, and two rows of one code or one C++ type do not compile.
#pragma once

#include <concepts>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "waves/wave_types.h"

namespace zep {

// ZEP_ELEMENT_TYPES(ROW) expands ROW(code, C++ type, name) once per row. The name is the one the
// host's messages give a wave of the type.
#define ZEP_ELEMENT_TYPES(ROW)                \
  ROW(wave_type::kFloat32, float, "FLOAT32")  \
  ROW(wave_type::kFloat64, double, "FLOAT64") \
  ROW(wave_type::kInt8, int8_t, "INT8")       \
  ROW(wave_type::kInt16, int16_t, "INT16")    \
  ROW(wave_type::kInt32, int32_t, "INT32")    \
  ROW(wave_type::kInt64, int64_t, "INT64")    \
  ROW(wave_type::kUInt8, uint8_t, "UINT8")    \
  ROW(wave_type::kUInt16, uint16_t, "UINT16") \
  ROW(wave_type::kUInt32, uint32_t, "UINT32") \
  ROW(wave_type::kUInt64, uint64_t, "UINT64")

// The row of a C++ type; the primary template stands for the types without one.
template <typename T>
struct ElementRow {
  static constexpr bool kInTable = false;
};

#define ZEP_ELEMENT_ROW(code, T, name)          \
  template <>                                   \
  struct ElementRow<T> {                        \
    static constexpr bool kInTable = true;      \
    static constexpr WaveTypeCode kCode = code; \
    static constexpr const char* kName = name;  \
  };
ZEP_ELEMENT_TYPES(ZEP_ELEMENT_ROW)
#undef ZEP_ELEMENT_ROW

// Element types of the typed accessors: the C++ types of the table.
template <typename T>
concept NumericElement = ElementRow<T>::kInTable;

// The code of the real wave whose elements are exactly T's.
template <NumericElement T>
inline constexpr WaveTypeCode kWaveTypeOf = ElementRow<T>::kCode;

// The type's name in messages ("INT64").
template <NumericElement T>
inline constexpr const char* kElementName = ElementRow<T>::kName;

// Carries an element type into a generic lambda: `[](auto tag) { using T = typename
// decltype(tag)::Type; ... }`.
template <NumericElement T>
struct ElementTag {
  using Type = T;
};

// Calls visit(ElementTag<T>{}) for the element type T of a real numeric wave `type`, and
// otherwise() for every other code: text, complex types, the wave kinds without numbers and
// codes the module does not know. Both must return the same type.
template <typename Visit, typename Otherwise>
decltype(auto) VisitNumericType(WaveTypeCode type, Visit&& visit, Otherwise&& otherwise) {
  switch (type) {
#define ZEP_VISIT_ROW(code, T, name) \
  case code:                         \
    return visit(ElementTag<T>{});
    ZEP_ELEMENT_TYPES(ZEP_VISIT_ROW)
#undef ZEP_VISIT_ROW
    default:
      return otherwise();
  }
}

// Whether `type` is one of the real numeric codes of the table.
inline bool IsRealNumericType(WaveTypeCode type) {
  return VisitNumericType(
      type, [](auto) { return true; }, [] { return false; });
}

// How the host carries an element of T: as the real part of a pair of doubles when a double
// holds every value of T exactly, otherwise (the 64-bit integers) with element requests of T's
// own, which move the value itself.
template <NumericElement T>
inline constexpr bool kTravelsAsDouble =
    std::numeric_limits<T>::digits <= std::numeric_limits<double>::digits;

// Whether a wave of `type` holds elements of T for the typed accessors. An integer type that
// travels as a double takes every wave of its width, signed or unsigned, real or complex: the
// codes that carry its row's width bit (its code without the unsigned bit). Every other type
// takes only its own code.
template <NumericElement T>
constexpr bool HoldsElementsOf(WaveTypeCode type) {
  if constexpr (std::is_integral_v<T> && kTravelsAsDouble<T>) {
    constexpr WaveTypeCode kWidthBit = kWaveTypeOf<T> & ~wave_type::kUnsigned;
    return (type & kWidthBit) != 0;
  } else {
    return type == kWaveTypeOf<T>;
  }
}

}  // namespace zep
