#include "convert/numbers.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>

#include <fmt/format.h>

#include "abi/orvan_exception.h"
#include "common/text_conversions.h"
#include "convert/scaled_rounding.h"
#include "waves/element_types.h"

namespace zep {
namespace {

// 15 is the largest precision that still names a double's digits faithfully; larger
// significances keep 16 digits.
constexpr int32_t kMaxPrecision = 15;

// Long enough for "-d.ddddddddddddddde-308" and for the library's words for the
// non-finite values.
constexpr size_t kFormatBufferSize = 64;

// The value is worded in its own type (a float as the shortest text of the float).
template <typename Value>
[[noreturn]] void RefuseReadBack(Value value, int32_t significance, int precision) {
  Raise(ERR_CONVERSION,
        "Error on precision cut string reconversion to floating point with significance {} "
        "and value {}: {}",
        significance, value, fmt::format("{:.{}e}", value, precision));
}

void CheckSignificance(int32_t significance) {
  Require(significance >= NoSignificance, "Invalid significance");
}

int PrecisionOf(int32_t significance) {
  return significance < kMaxPrecision ? significance : kMaxPrecision;
}

// The value rounded to precision + 1 significant digits in exponent form and read back,
// the exact way. The exponent form of the standard conversions gives the same digits as the
// formatting library's "{:.{}e}" (both round the exact binary value to nearest, ties to even), and
// the standard reading gives the same double as the run-time library's strtod (both round
// correctly); the pair is several times faster, which matters for every element of a wave.
// A rounded text that underflows still reads as the nearest subnormal double, which is
// the rounded value; only a rounding past the largest double has no faithful result.
template <typename Value>
double ExactRoundTrip(Value value, int32_t significance) {
  const int precision = PrecisionOf(significance);
  char text[kFormatBufferSize];
  const auto written = std::to_chars(text, text + kFormatBufferSize, value,
                                     std::chars_format::scientific, precision);
  double result = 0;
  const auto read = std::from_chars(text, written.ptr, result);
  if (read.ec == std::errc() && read.ptr == written.ptr) return result;
  if (read.ec == std::errc::result_out_of_range && std::isfinite(value) &&
      std::string_view(text, written.ptr).find("e-") != std::string_view::npos) {
    *written.ptr = '\0';
    return std::strtod(text, nullptr);
  }
  RefuseReadBack(value, significance, precision);
}

// Most values are rounded by scaling in extended precision, at a fraction of the exact
// conversion's cost; the rest, and every failure, take the exact way.
template <typename Value>
double RoundTrip(Value value, int32_t significance) {
  double rounded = 0;
  if (RoundScaled(value, PrecisionOf(significance), rounded)) return rounded;
  return ExactRoundTrip(value, significance);
}

}  // namespace

double ApplySignificance(double value, int32_t significance) {
  if (significance == NoSignificance) return value;
  CheckSignificance(significance);
  return RoundTrip(value, significance);
}

float ApplySignificance(float value, int32_t significance) {
  if (significance == NoSignificance) return value;
  CheckSignificance(significance);
  const float narrowed = static_cast<float>(RoundTrip(value, significance));
  // Just below the largest float, the rounded decimal can lie past it (3.403e+38 for
  // 3.4028235e+38 with significance 3) and narrow to infinity: a finite value would be
  // stored as an infinity, so it is refused like a double that rounds past its range.
  if (std::isinf(narrowed) && std::isfinite(value)) {
    RefuseReadBack(value, significance, PrecisionOf(significance));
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
        const std::string text(value.get_ref<const Json::string_t&>());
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

#define ZEP_INSTANTIATE_JSON_TO_NUMBER(code, T, name) template T JsonToNumber<T>(const Json&);
ZEP_ELEMENT_TYPES(ZEP_INSTANTIATE_JSON_TO_NUMBER)
#undef ZEP_INSTANTIATE_JSON_TO_NUMBER

}  // namespace zep
