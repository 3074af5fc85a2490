// Reading and writing elements in place in a wave's data region, with the conversions
// between a pair of doubles and each stored element type. Internal to the wave access
// code: the fast path of numeric element access and NumericWaveView share it.
#pragma once

#include <cstdint>

#include "waves/wave_types.h"

namespace zep::stored {

// 412 for a text wave, 1252 for the two wave kinds without numeric elements, else 0.
int32_t NumericAccessCode(WaveTypeCode type);

// Point `offset` of a wave of `type` whose elements start at `data`. For a real wave only
// pair[0] is read or written. 190 for a type without a stored numeric form, else 0.
int32_t ReadPoint(const char* data, WaveTypeCode type, int64_t offset, double pair[2]);
int32_t WritePoint(char* data, WaveTypeCode type, int64_t offset, const double pair[2]);

// Truncation toward zero that never leaves the language's defined behaviour: a NaN or a
// value outside the target's range gives the target's minimum, as the processor's own
// conversion does.
int32_t TruncateToInt32(double value);
int64_t TruncateToInt64(double value);

// The stored forms of the unsigned 64-bit rules: values from 2^63 up are kept exactly.
double UInt64ToDouble(uint64_t value);
uint64_t DoubleToUInt64(double value);

}  // namespace zep::stored
