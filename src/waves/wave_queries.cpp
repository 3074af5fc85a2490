/*
 * Answers type and shape queries from the wave's record when its layout is known, and by host
 * request otherwise. The shape check builds on GetWaveDimensions, which turns WaveDimsOf's error
 * codes into exceptions. The layout test itself reads through the handle, so null has to be ruled
 * out before either low-level query.
 */
#include "waves/wave_queries.h"

#include <algorithm>
#include <cstdint>

#include "abi/orvan_exception.h"
#include "bridge/host_bridge.h"
#include "waves/wave_record.h"

namespace zep {
WaveTypeCode WaveTypeOf(WaveHandle wave) {
  if (wave_record::HasKnownLayout(wave)) return wave_record::TypeField(wave);
  return static_cast<WaveTypeCode>(bridge::CallHost(HostRequest::WaveType, wave));
}

int32_t WaveDimsOf(WaveHandle wave, int32_t& dimensionCount, DimensionSizes& sizes) {
  sizes.fill(0);
  dimensionCount = 0;
  if (!wave_record::HasKnownLayout(wave)) {
    return static_cast<int32_t>(
        bridge::CallHost(HostRequest::WaveDimensions, wave, &dimensionCount, sizes.data()));
  }
  int32_t count = 0;
  // The first zero size ends the count: record sizes 3, 0, 5, 0 give one dimension, and the 5 is
  // not reported.
  while (count < kMaxWaveDimensions) {
    const int64_t size = wave_record::SizeField(wave, count);
    if (size == 0) break;
    sizes[count++] = size;
  }
  dimensionCount = count;
  return 0;
}

WaveDimensions GetWaveDimensions(WaveHandle wave) {
  if (wave == nullptr) Raise(host_error::kNoWave);
  WaveDimensions dimensions;
  const int32_t code = WaveDimsOf(wave, dimensions.count, dimensions.sizes);
  if (code != 0) Raise(code, "Error retrieving wave dimension.");
  return dimensions;
}

void CheckWaveDimensions(WaveHandle wave, std::span<const int64_t> expected,
                         std::string_view message) {
  // Unfilled entries stay zero and the whole vector is compared, so {3, 2} rejects a 3 x 2 x 1
  // wave.
  DimensionSizes wanted{};
  std::copy_n(expected.begin(), std::min<size_t>(expected.size(), MAX_DIMENSIONS), wanted.begin());
  const WaveDimensions actual = GetWaveDimensions(wave);
  if (actual.sizes != wanted) throw OrvanException(ERR_INVALID_TYPE, std::string(message));
}

void CheckWaveDimensions(WaveHandle wave, std::initializer_list<int64_t> expected,
                         std::string_view message) {
  CheckWaveDimensions(wave, std::span<const int64_t>(expected.begin(), expected.size()), message);
}

int64_t ToSignedCount(uint64_t count) {
  // Counts from 2^63 up would turn negative in the cast.
  if ((count >> 63) != 0) Raise(host_error::kBadHandle);
  return static_cast<int64_t>(count);
}

}  // namespace zep
