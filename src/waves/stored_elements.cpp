#include "waves/stored_elements.h"

#include <cstring>

#include "abi/orvan_exception.h"

namespace zep::stored {
namespace {

constexpr double kTwoTo63 = 9223372036854775808.0;
constexpr double kTwoTo64 = 18446744073709551616.0;

template <typename Stored>
Stored LoadAt(const char* data, int64_t position) {
  Stored value;
  std::memcpy(&value, data + position * static_cast<int64_t>(sizeof(Stored)), sizeof value);
  return value;
}

template <typename Stored>
void StoreAt(char* data, int64_t position, Stored value) {
  std::memcpy(data + position * static_cast<int64_t>(sizeof(Stored)), &value, sizeof value);
}

template <typename Stored, typename ToDouble>
void LoadPoint(const char* data, int64_t offset, bool complex, double pair[2], ToDouble toDouble) {
  if (!complex) {
    pair[0] = toDouble(LoadAt<Stored>(data, offset));
    return;
  }
  pair[0] = toDouble(LoadAt<Stored>(data, 2 * offset));
  pair[1] = toDouble(LoadAt<Stored>(data, 2 * offset + 1));
}

template <typename Stored, typename FromDouble>
void StorePoint(char* data, int64_t offset, bool complex, const double pair[2],
                FromDouble fromDouble) {
  if (!complex) {
    StoreAt<Stored>(data, offset, fromDouble(pair[0]));
    return;
  }
  StoreAt<Stored>(data, 2 * offset, fromDouble(pair[0]));
  StoreAt<Stored>(data, 2 * offset + 1, fromDouble(pair[1]));
}

template <typename Stored>
double Widen(Stored value) {
  return static_cast<double>(value);
}

// The small signed integers keep the low bits of a 32-bit truncation, the small unsigned
// ones those of a 64-bit truncation (so -1.0 stores all bits set).
template <typename Stored>
Stored LowBitsOfInt32(double value) {
  return static_cast<Stored>(TruncateToInt32(value));
}
template <typename Stored>
Stored LowBitsOfInt64(double value) {
  return static_cast<Stored>(TruncateToInt64(value));
}

float NearestFloat(double value) { return static_cast<float>(value); }
double Same(double value) { return value; }

}  // namespace

int32_t NumericAccessCode(WaveTypeCode type) {
  if (type == wave_type::kText) return host_error::kTextWaveInNumericAccess;
  if (type == wave_type::kHostKind256 || type == wave_type::kHostKind16384) {
    return host_error::kUnsupportedWaveKind;
  }
  return 0;
}

int32_t OffsetOf(std::span<const int64_t, kMaxWaveDimensions> sizes, const ElementIndex& index,
                 int64_t& offset) {
  int64_t result = 0;
  int64_t stride = 1;
  for (int32_t d = 0; d < kMaxWaveDimensions && sizes[d] != 0; ++d) {
    const int64_t at = index[d];
    if (at < 0 || at >= sizes[d]) return host_error::kIndexOutOfRange;
    result += at * stride;
    stride *= sizes[d];
  }
  offset = result;
  return 0;
}

int32_t ReadPoint(const char* data, WaveTypeCode type, int64_t offset, double pair[2]) {
  const bool complex = (type & wave_type::kComplex) != 0;
  switch (type & ~wave_type::kComplex) {
    case wave_type::kFloat32:
      LoadPoint<float>(data, offset, complex, pair, Widen<float>);
      return 0;
    case wave_type::kFloat64:
      LoadPoint<double>(data, offset, complex, pair, Same);
      return 0;
    case wave_type::kInt8:
      LoadPoint<int8_t>(data, offset, complex, pair, Widen<int8_t>);
      return 0;
    case wave_type::kInt16:
      LoadPoint<int16_t>(data, offset, complex, pair, Widen<int16_t>);
      return 0;
    case wave_type::kInt32:
      LoadPoint<int32_t>(data, offset, complex, pair, Widen<int32_t>);
      return 0;
    case wave_type::kInt64:
      LoadPoint<int64_t>(data, offset, complex, pair, Widen<int64_t>);
      return 0;
    case wave_type::kUInt8:
      LoadPoint<uint8_t>(data, offset, complex, pair, Widen<uint8_t>);
      return 0;
    case wave_type::kUInt16:
      LoadPoint<uint16_t>(data, offset, complex, pair, Widen<uint16_t>);
      return 0;
    case wave_type::kUInt32:
      LoadPoint<uint32_t>(data, offset, complex, pair, Widen<uint32_t>);
      return 0;
    case wave_type::kUInt64:
      LoadPoint<uint64_t>(data, offset, complex, pair, UInt64ToDouble);
      return 0;
    default:
      return host_error::kUnknownWaveType;
  }
}

int32_t WritePoint(char* data, WaveTypeCode type, int64_t offset, const double pair[2]) {
  const bool complex = (type & wave_type::kComplex) != 0;
  switch (type & ~wave_type::kComplex) {
    case wave_type::kFloat32:
      StorePoint<float>(data, offset, complex, pair, NearestFloat);
      return 0;
    case wave_type::kFloat64:
      StorePoint<double>(data, offset, complex, pair, Same);
      return 0;
    case wave_type::kInt8:
      StorePoint<int8_t>(data, offset, complex, pair, LowBitsOfInt32<int8_t>);
      return 0;
    case wave_type::kInt16:
      StorePoint<int16_t>(data, offset, complex, pair, LowBitsOfInt32<int16_t>);
      return 0;
    case wave_type::kInt32:
      StorePoint<int32_t>(data, offset, complex, pair, TruncateToInt32);
      return 0;
    case wave_type::kInt64:
      StorePoint<int64_t>(data, offset, complex, pair, TruncateToInt64);
      return 0;
    case wave_type::kUInt8:
      StorePoint<uint8_t>(data, offset, complex, pair, LowBitsOfInt64<uint8_t>);
      return 0;
    case wave_type::kUInt16:
      StorePoint<uint16_t>(data, offset, complex, pair, LowBitsOfInt64<uint16_t>);
      return 0;
    case wave_type::kUInt32:
      StorePoint<uint32_t>(data, offset, complex, pair, LowBitsOfInt64<uint32_t>);
      return 0;
    case wave_type::kUInt64:
      StorePoint<uint64_t>(data, offset, complex, pair, DoubleToUInt64);
      return 0;
    default:
      return host_error::kUnknownWaveType;
  }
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
