#include "waves/stored_elements.h"

#include <type_traits>

#include "abi/orvan_exception.h"
#include "waves/element_types.h"
#include "waves/elements_in_place.h"

namespace zep::stored {
namespace {

constexpr double kTwoTo63 = 9223372036854775808.0;
constexpr double kTwoTo64 = 18446744073709551616.0;

template <typename Stored, typename ToDouble>
void LoadPoint(const char* data, int64_t offset, bool complex, double pair[2], ToDouble toDouble) {
  if (!complex) {
    pair[0] = toDouble(LoadElement<Stored>(data, offset));
    return;
  }
  pair[0] = toDouble(LoadElement<Stored>(data, 2 * offset));
  pair[1] = toDouble(LoadElement<Stored>(data, 2 * offset + 1));
}

template <typename Stored, typename FromDouble>
void StorePoint(char* data, int64_t offset, bool complex, const double pair[2],
                FromDouble fromDouble) {
  if (!complex) {
    StoreElement<Stored>(data, offset, fromDouble(pair[0]));
    return;
  }
  StoreElement<Stored>(data, 2 * offset, fromDouble(pair[0]));
  StoreElement<Stored>(data, 2 * offset + 1, fromDouble(pair[1]));
}

// The double a stored element reads as: exact for every type but the 64-bit integers, and
// for unsigned 64-bit values from 2^63 up positive.
template <typename Stored>
double ToDouble(Stored value) {
  if constexpr (std::is_same_v<Stored, uint64_t>) {
    return UInt64ToDouble(value);
  } else {
    return static_cast<double>(value);
  }
}

// The stored form of a double. float32 rounds to nearest. The small signed integers keep the
// low bits of a 32-bit truncation, the small unsigned ones those of a 64-bit truncation (so
// -1.0 stores all bits set); the 64-bit integers truncate, the unsigned ones keeping values
// from 2^63 up exactly.
template <typename Stored>
Stored FromDouble(double value) {
  if constexpr (std::is_floating_point_v<Stored>) {
    return static_cast<Stored>(value);
  } else if constexpr (std::is_same_v<Stored, uint64_t>) {
    return DoubleToUInt64(value);
  } else if constexpr (std::is_same_v<Stored, int64_t>) {
    return TruncateToInt64(value);
  } else if constexpr (std::is_signed_v<Stored>) {
    return static_cast<Stored>(TruncateToInt32(value));
  } else {
    return static_cast<Stored>(TruncateToInt64(value));
  }
}

}  // namespace

int32_t NumericAccessCode(WaveTypeCode type) {
  if (type == wave_type::kText) return host_error::kTextWaveInNumericAccess;
  if (type == wave_type::kHostKind256 || type == wave_type::kHostKind16384) {
    return host_error::kUnsupportedWaveKind;
  }
  return 0;
}

int32_t ReadPoint(const char* data, WaveTypeCode type, int64_t offset, double pair[2]) {
  const bool complex = (type & wave_type::kComplex) != 0;
  return VisitNumericType(
      type & ~wave_type::kComplex,
      [&](auto tag) {
        using Stored = typename decltype(tag)::Type;
        LoadPoint<Stored>(data, offset, complex, pair, ToDouble<Stored>);
        return 0;
      },
      [] { return host_error::kUnknownWaveType; });
}

int32_t WritePoint(char* data, WaveTypeCode type, int64_t offset, const double pair[2]) {
  const bool complex = (type & wave_type::kComplex) != 0;
  return VisitNumericType(
      type & ~wave_type::kComplex,
      [&](auto tag) {
        using Stored = typename decltype(tag)::Type;
        StorePoint<Stored>(data, offset, complex, pair, FromDouble<Stored>);
        return 0;
      },
      [] { return host_error::kUnknownWaveType; });
}

int32_t TruncateToInt32(double value) {
  if (value > -2147483649.0 && value < 2147483648.0) return static_cast<int32_t>(value);
  return INT32_MIN;
}

int64_t TruncateToInt64(double value) {
  if (value >= -kTwoTo63 && value < kTwoTo63) return static_cast<int64_t>(value);
  return INT64_MIN;
}

double UInt64ToDouble(uint64_t value) {
  const double asSigned = static_cast<double>(static_cast<int64_t>(value));
  return asSigned < 0 ? asSigned + kTwoTo64 : asSigned;
}

uint64_t DoubleToUInt64(double value) {
  if (value < kTwoTo63) return static_cast<uint64_t>(TruncateToInt64(value));
  return static_cast<uint64_t>(TruncateToInt64(value - kTwoTo63)) | (uint64_t{1} << 63);
}

}  // namespace zep::stored
