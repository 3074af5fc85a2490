// What the module knows of the host's waves: element type codes and the shape vectors
// that travel with every element access and dimension query.
#pragma once

#include <array>
#include <cstdint>

namespace zep {

// The host's code of a wave's element type.
using WaveTypeCode = int32_t;

namespace wave_type {
inline constexpr WaveTypeCode kText = 0;
// Added to a numeric code: every point holds two elements, real part first.
inline constexpr WaveTypeCode kComplex = 1;
inline constexpr WaveTypeCode kFloat32 = 2;
inline constexpr WaveTypeCode kFloat64 = 4;
inline constexpr WaveTypeCode kInt8 = 8;
inline constexpr WaveTypeCode kInt16 = 16;
inline constexpr WaveTypeCode kInt32 = 32;
// Added to an integer code: the unsigned variant.
inline constexpr WaveTypeCode kUnsigned = 64;
inline constexpr WaveTypeCode kInt64 = 128;
inline constexpr WaveTypeCode kUInt8 = kInt8 + kUnsigned;
inline constexpr WaveTypeCode kUInt16 = kInt16 + kUnsigned;
inline constexpr WaveTypeCode kUInt32 = kInt32 + kUnsigned;
inline constexpr WaveTypeCode kUInt64 = kInt64 + kUnsigned;
// Wave kinds that a host can hold but whose elements are not numbers or text.
inline constexpr WaveTypeCode kHostKind256 = 256;
inline constexpr WaveTypeCode kHostKind16384 = 16384;
}  // namespace wave_type

// Two different limits. MAX_DIMENSIONS is the host interface's length of an element-index
// vector (a dimension-size vector has one entry more); it is not the number of dimensions a
// wave can have. Index entries past the wave's dimensions are ignored, size entries past them
// are zero.
inline constexpr int32_t MAX_DIMENSIONS = 10;
inline constexpr int32_t kIndexVectorEntries = MAX_DIMENSIONS;
inline constexpr int32_t kSizeVectorEntries = MAX_DIMENSIONS + 1;
// The most dimensions a wave has, the first varying fastest in memory.
inline constexpr int32_t kMaxWaveDimensions = 4;

using ElementIndex = std::array<int64_t, kIndexVectorEntries>;
using DimensionSizes = std::array<int64_t, kSizeVectorEntries>;

}  // namespace zep
