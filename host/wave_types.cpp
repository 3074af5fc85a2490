#include "wave_types.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "text_util.h"

namespace zephost {

namespace {

template <typename T>
T Load(const unsigned char* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <typename T>
void Store(unsigned char* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

// Truncations as the x86 conversion instructions do them: NaN and values out of range give the
// lowest value of the target (narrower integers keep the low bits of that), so that the fast
// path of a module and the host's element requests store the same bits.
int32_t TruncateToInt32(double x) {
  if (!(x > -2147483649.0 && x < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(x);
}
int64_t TruncateToInt64(double x) {
  if (!(x >= -9223372036854775808.0 && x < 9223372036854775808.0)) return INT64_MIN;
  return static_cast<int64_t>(x);
}
// Unsigned 64-bit: values from 2^63 are converted after taking 2^63 off, as compilers do.
uint64_t TruncateToUInt64(double x) {
  if (x < 9223372036854775808.0) return static_cast<uint64_t>(TruncateToInt64(x));
  return static_cast<uint64_t>(TruncateToInt64(x - 9223372036854775808.0)) | (uint64_t{1} << 63);
}

template <typename T>
double ReadAs(const unsigned char* p) {
  return static_cast<double>(Load<T>(p));
}

template <typename T>
std::string ShowInteger(const unsigned char* p) {
  return std::to_string(Load<T>(p));
}

std::string ShowFloat(const unsigned char* p) {
  float f = Load<float>(p);
  if (!std::isfinite(f)) return FormatNumber(f);
  char buffer[64];
  auto r = std::to_chars(buffer, buffer + sizeof buffer, f);
  return std::string(buffer, r.ptr);
}

std::string ShowDouble(const unsigned char* p) { return FormatNumber(Load<double>(p)); }

void WriteFloat(unsigned char* p, double x) { Store(p, static_cast<float>(x)); }
void WriteDouble(unsigned char* p, double x) { Store(p, x); }

// Integers narrower than 64 bits take the low bits of the 32- or 64-bit truncation, as the
// compiled conversions of a module do.
template <typename T>
void WriteSignedNarrow(unsigned char* p, double x) {
  Store(p, static_cast<T>(TruncateToInt32(x)));
}
template <typename T>
void WriteUnsignedNarrow(unsigned char* p, double x) {
  Store(p, static_cast<T>(TruncateToInt64(x)));
}
void WriteInt64(unsigned char* p, double x) { Store(p, TruncateToInt64(x)); }
void WriteUInt64(unsigned char* p, double x) { Store(p, TruncateToUInt64(x)); }

constexpr WaveType kTypes[] = {
    {2, 4, "f32", ReadAs<float>, WriteFloat, ShowFloat},
    {4, 8, "f64", ReadAs<double>, WriteDouble, ShowDouble},
    {8, 1, "i8", ReadAs<int8_t>, WriteSignedNarrow<int8_t>, ShowInteger<int8_t>},
    {16, 2, "i16", ReadAs<int16_t>, WriteSignedNarrow<int16_t>, ShowInteger<int16_t>},
    {32, 4, "i32", ReadAs<int32_t>, WriteSignedNarrow<int32_t>, ShowInteger<int32_t>},
    {128, 8, "i64", ReadAs<int64_t>, WriteInt64, ShowInteger<int64_t>},
    {72, 1, "u8", ReadAs<uint8_t>, WriteUnsignedNarrow<uint8_t>, ShowInteger<uint8_t>},
    {80, 2, "u16", ReadAs<uint16_t>, WriteUnsignedNarrow<uint16_t>, ShowInteger<uint16_t>},
    {96, 4, "u32", ReadAs<uint32_t>, WriteUnsignedNarrow<uint32_t>, ShowInteger<uint32_t>},
    {192, 8, "u64", ReadAs<uint64_t>, WriteUInt64, ShowInteger<uint64_t>},
};

}  // namespace

const WaveType* FindWaveType(int32_t type) {
  for (const WaveType& t : kTypes)
    if (t.code == (type & ~kComplexBit)) return &t;
  return nullptr;
}

const WaveType* FindWaveType(const std::string& name) {
  for (const WaveType& t : kTypes)
    if (EqualsNoCase(name, t.name)) return &t;
  return nullptr;
}

int ElementBytes(int32_t type) {
  const WaveType* t = FindWaveType(type);
  return t == nullptr ? 0 : t->bytes;
}

bool IsKnownNumericType(int32_t type) { return FindWaveType(type) != nullptr; }

bool IsComplexType(int32_t type) { return IsKnownNumericType(type) && (type & kComplexBit) != 0; }

std::string TypeName(int32_t type) {
  if (type == kTextWaveType) return "text";
  const WaveType* t = FindWaveType(type);
  if (t == nullptr) return std::to_string(type);
  return (type & kComplexBit) != 0 ? std::string(t->name) + "c" : std::string(t->name);
}

std::string ScriptTypeNames() {
  std::string names = "text";
  for (const WaveType& t : kTypes) names.append(" ").append(t.name);
  return names;
}

}  // namespace zephost
