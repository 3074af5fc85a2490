// Destination waves: turning an operation's destination parameter into a ready, filled
// wave that the host holds.
//
// An operation goes through the steps itself, in this order: FindDestWave (and its own check
// of a wave found), CreateDestWave with the element type it chose, its fill, FinishDestWave.
// HandleDestWave runs the same steps with callbacks, for operations whose fill is one call.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "abi/host_abi.h"
#include "waves/wave_types.h"

namespace zep {

struct DataFolderAndName;

// A destination as the operation was given it.
struct DestWaveRequest {
  int32_t reference = 0;  // 0: not handed back as the operation's destination
  DataFolderHandle folder = nullptr;
  const char* name = nullptr;
  bool makeFree = false;  // a free wave: no wave of the name is looked up or replaced
  DimensionSizes sizes{};
};

DestWaveRequest DestinationOf(int32_t destReference, const DataFolderAndName& destination,
                              bool makeFree, const DimensionSizes& sizes);

// The wave already under the destination's name, for the operation to check and to take its
// element type from; null when there is none or a free wave is asked for. A result of the
// look-up other than found or not found raises the host's code with "Error retrieving wave
// from operation.".
WaveHandle FindDestWave(const DestWaveRequest& request);

// Makes the wave (a free one, or created or overwritten under the name) with `type` and the
// request's sizes. A refusal raises the host's code with "Error creating or changing wave.".
WaveHandle CreateDestWave(const DestWaveRequest& request, WaveTypeCode type);

// After the fill: marks the wave modified and, for a non-zero reference, hands it back as the
// operation's destination.
void FinishDestWave(const DestWaveRequest& request, WaveHandle wave);

struct DestWaveCallbacks {
  // Validates a wave found under the destination's name before it is replaced; raises to
  // refuse it. Not called for free waves or when no wave of that name exists.
  std::function<void(WaveHandle existing)> checkExisting;
  // The element type to make the wave with; receives the existing wave or null.
  std::function<WaveTypeCode(WaveHandle existing)> chooseType;
  // Writes the operation's results into the final wave.
  std::function<void(WaveHandle wave)> fill;
};

// The steps above with callbacks. `sizes` must have exactly MAX_DIMENSIONS + 1 entries, else
// 10004 "dims vector for HandleDestWave must have size MAX_DIMENSIONS + 1" before the host is
// asked anything. Exceptions of the callbacks pass through and end the steps.
void HandleDestWave(int32_t destReference, const DataFolderAndName& destination, bool makeFree,
                    std::span<const int64_t> sizes, const DestWaveCallbacks& callbacks);

}  // namespace zep
