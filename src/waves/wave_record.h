// The fields of the host's wave record that the module reads directly. They are valid only
// while the record's layout word says the record has exactly this layout; otherwise every
// query goes through a host request. Internal to the wave access code.
#pragma once

#include <cstdint>
#include <cstring>

#include "abi/host_abi.h"
#include "waves/wave_types.h"

namespace zep::wave_record {

inline constexpr size_t kTypeOffset = 24;    // signed 16-bit
inline constexpr size_t kLayoutOffset = 34;  // 16-bit
inline constexpr size_t kSizesOffset = 80;   // four signed 64-bit sizes
inline constexpr size_t kDataOffset = 400;   // first byte of the elements
inline constexpr uint16_t kKnownLayout = 1;

inline char* RecordOf(WaveHandle wave) { return static_cast<char*>(*wave); }

template <typename T>
T FieldAt(WaveHandle wave, size_t offset) {
  T value;
  std::memcpy(&value, RecordOf(wave) + offset, sizeof value);
  return value;
}

inline bool HasKnownLayout(WaveHandle wave) {
  return FieldAt<uint16_t>(wave, kLayoutOffset) == kKnownLayout;
}

inline WaveTypeCode TypeField(WaveHandle wave) { return FieldAt<int16_t>(wave, kTypeOffset); }

inline int64_t SizeField(WaveHandle wave, int32_t dimension) {
  return FieldAt<int64_t>(wave, kSizesOffset + 8 * static_cast<size_t>(dimension));
}

inline char* DataField(WaveHandle wave) { return RecordOf(wave) + kDataOffset; }

}  // namespace zep::wave_record
