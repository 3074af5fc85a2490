// Queries of a wave's element type and shape. For records with the known layout they are
// read from the record without asking the host; otherwise every query is a host request.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

#include "abi/host_abi.h"
#include "waves/wave_types.h"

namespace zep {

// The queries take a non-null wave; their callers check for null first.
WaveTypeCode WaveTypeOf(WaveHandle wave);
// Zeroes all 11 sizes, then fills the dimension count and the sizes of the dimensions in
// use. Returns 0 or the host's error code.
int32_t WaveDimsOf(WaveHandle wave, int32_t& dimensionCount, DimensionSizes& sizes);

struct WaveDimensions {
  int32_t count = 0;
  DimensionSizes sizes{};
};

// A null wave raises 2; a refused query raises the host's code with
// "Error retrieving wave dimension.".
WaveDimensions GetWaveDimensions(WaveHandle wave);

// Raises 10011 with `message` unless the wave's size vector equals `expected` followed by
// zeros (at most MAX_DIMENSIONS expected sizes are taken). So {1} demands one dimension of
// exactly one point. A null wave raises 2; a refused query as GetWaveDimensions.
void CheckWaveDimensions(WaveHandle wave, std::span<const int64_t> expected,
                         std::string_view message);
void CheckWaveDimensions(WaveHandle wave, std::initializer_list<int64_t> expected,
                         std::string_view message);

// A count with the top bit set raises 15; otherwise the same value, signed.
int64_t ToSignedCount(uint64_t count);

}  // namespace zep
