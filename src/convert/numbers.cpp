#include "convert/numbers.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <type_traits>

#include <fmt/format.h>

#include "common/text_conversions.h"
#include "frame/orvan_exception.h"

namespace zep {
namespace {

// 15 is the largest precision that still names a double's digits faithfully; larger
// significances keep 16 digits.
constexpr int32_t kMaxPrecision = 15;

// Long enough for "-d.ddddddddddddddde-308" and for the library's words for the
// non-finite values.
constexpr size_t kFormatBufferSize = 64;

// Reads back the rounded text. The exponent form always reads completely, so the only
// failure left is a range error: an underflow still yields the nearest (subnormal)
// double, which is the rounded value the caller asked for; an overflow to infinity from
// a finite input has no faithful result and is refused.
template <typename Value>
double ReadBackRounded(const char* text, Value value, int32_t significance) {
  char* end = nullptr;
  errno = 0;
  const double result = std::strtod(text, &end);
  const bool readWhole = end != text && *end == '\0';
  const bool overflowed = errno == ERANGE && std::isinf(result);
  if (!readWhole || overflowed) {
    Raise(ERR_CONVERSION,
          "Error on precision cut string reconversion to floating point with significance {} "
          "and value {}: {}",
          significance, value, text);
  }
  return result;
}

// Formats `value` with `significance` extra digits into `buffer` (NUL-terminated).
template <typename Value>
void FormatRounded(Value value, int32_t significance, char (&buffer)[kFormatBufferSize]) {
  const int precision = significance < kMaxPrecision ? significance : kMaxPrecision;
  const auto written = fmt::format_to_n(buffer, kFormatBufferSize - 1, "{:.{}e}", value, precision);
  *written.out = '\0';
}

void CheckSignificance(int32_t significance) {
  Require(significance >= NoSignificance, "Invalid significance");
}

}  // namespace

double ApplySignificance(double value, int32_t significance) {
  if (significance == NoSignificance) return value;
  CheckSignificance(significance);
  char text[kFormatBufferSize];
  FormatRounded(value, significance, text);
  return ReadBackRounded(text, value, significance);
}

float ApplySignificance(float value, int32_t significance) {
  if (significance == NoSignificance) return value;
  CheckSignificance(significance);
  char text[kFormatBufferSize];
  FormatRounded(value, significance, text);
  const double rounded = ReadBackRounded(text, value, significance);
  const float narrowed = static_cast<float>(rounded);
  // Just below the largest float, the rounded decimal can lie past it (3.403e+38 for
  // 3.4028235e+38 with significance 3) and narrow to infinity: a finite value would be
  // stored as an infinity, so it is refused like a double that rounds past its range.
  if (std::isinf(narrowed) && std::isfinite(value)) {
    Raise(ERR_CONVERSION,
          "Error on precision cut string reconversion to floating point with significance {} "
          "and value {}: {}",
          significance, value, text);
  }
  return narrowed;
}

std::string_view NonFiniteToText(double value) {
  if (std::isnan(value)) return "NaN";
  return value < 0 ? "-Inf" : "Inf";
}

template <typename T>
T JsonToNumber(const Json& value) {
  static_assert(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>);
  constexpr bool kFloatTarget = std::is_floating_point_v<T>;

  switch (value.type()) {
    case JsonKind::null:
      if constexpr (kFloatTarget) {
        return std::numeric_limits<T>::quiet_NaN();
      } else {
        return T{0};
      }
    case JsonKind::boolean:
      return value.get<bool>() ? T{1} : T{0};
    case JsonKind::string:
      if constexpr (kFloatTarget) {
        const auto& text = value.get_ref<const std::string&>();
        const std::string message = fmt::format("Can not convert json to floating point: {}", text);
        if constexpr (std::is_same_v<T, float>) {
          return TextToFloat(text, message);
        } else {
          return TextToDouble(text, message);
        }
      } else {
        break;
      }
    case JsonKind::number_integer:
      if constexpr (std::is_unsigned_v<T>) {
        Raise(SignedToUnsignedRefusal);
      } else {
        // Integer targets keep the low bits (two's complement); floats take the nearest.
        return static_cast<T>(value.get<int64_t>());
      }
    case JsonKind::number_unsigned:
      return static_cast<T>(value.get<uint64_t>());
    case JsonKind::number_float:
      if constexpr (kFloatTarget) {
        return static_cast<T>(value.get<double>());
      } else {
        Raise(FloatToIntegerRefusal);
      }
    default:
      break;
  }
  Raise(ERR_CONVERSION, "Unexpected json type {}", value.type_name());
}

template int8_t JsonToNumber<int8_t>(const Json&);
template int16_t JsonToNumber<int16_t>(const Json&);
template int32_t JsonToNumber<int32_t>(const Json&);
template int64_t JsonToNumber<int64_t>(const Json&);
template uint8_t JsonToNumber<uint8_t>(const Json&);
template uint16_t JsonToNumber<uint16_t>(const Json&);
template uint32_t JsonToNumber<uint32_t>(const Json&);
template uint64_t JsonToNumber<uint64_t>(const Json&);
template float JsonToNumber<float>(const Json&);
template double JsonToNumber<double>(const Json&);

}  // namespace zep
