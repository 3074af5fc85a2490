// The ten numeric element types of waves, written down once: the C++ type of each code and
// the code of each C++ type. Everything that needs the type of an element asks here, so that
// a type added or changed is added or changed in one place.
#pragma once

#include <concepts>
#include <cstdint>
#include <type_traits>

#include "waves/wave_types.h"

namespace zep {

// Element types of the typed accessors.
template <typename T>
concept NumericElement = std::same_as<T, float> || std::same_as<T, double> ||
    std::same_as<T, int8_t> || std::same_as<T, uint8_t> || std::same_as<T, int16_t> ||
    std::same_as<T, uint16_t> || std::same_as<T, int32_t> || std::same_as<T, uint32_t> ||
    std::same_as<T, int64_t> || std::same_as<T, uint64_t>;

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
    case wave_type::kFloat32:
      return visit(ElementTag<float>{});
    case wave_type::kFloat64:
      return visit(ElementTag<double>{});
    case wave_type::kInt8:
      return visit(ElementTag<int8_t>{});
    case wave_type::kInt16:
      return visit(ElementTag<int16_t>{});
    case wave_type::kInt32:
      return visit(ElementTag<int32_t>{});
    case wave_type::kInt64:
      return visit(ElementTag<int64_t>{});
    case wave_type::kUInt8:
      return visit(ElementTag<uint8_t>{});
    case wave_type::kUInt16:
      return visit(ElementTag<uint16_t>{});
    case wave_type::kUInt32:
      return visit(ElementTag<uint32_t>{});
    case wave_type::kUInt64:
      return visit(ElementTag<uint64_t>{});
    default:
      return otherwise();
  }
}

// The code of the real wave whose elements are exactly T's.
template <NumericElement T>
constexpr WaveTypeCode WaveTypeOfElement() {
  constexpr WaveTypeCode kUnsigned = std::is_unsigned_v<T> ? wave_type::kUnsigned : 0;
  if constexpr (std::is_same_v<T, float>) return wave_type::kFloat32;
  if constexpr (std::is_same_v<T, double>) return wave_type::kFloat64;
  if constexpr (sizeof(T) == 1) return wave_type::kInt8 + kUnsigned;
  if constexpr (sizeof(T) == 2) return wave_type::kInt16 + kUnsigned;
  if constexpr (std::is_integral_v<T> && sizeof(T) == 4) return wave_type::kInt32 + kUnsigned;
  if constexpr (std::is_integral_v<T> && sizeof(T) == 8) return wave_type::kInt64 + kUnsigned;
}

template <NumericElement T>
inline constexpr WaveTypeCode kWaveTypeOf = WaveTypeOfElement<T>();

// Whether `type` is one of the ten real numeric codes.
inline bool IsRealNumericType(WaveTypeCode type) {
  return VisitNumericType(
      type, [](auto) { return true; }, [] { return false; });
}

}  // namespace zep
