// Destination waves: turning an operation's destination parameter into a ready, filled
// wave that the host holds.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "abi/host_abi.h"
#include "abi/records.h"
#include "waves/wave_types.h"

namespace zep {

struct DestWaveCallbacks {
  // Validates a wave found under the destination's name before it is replaced; raises to
  // refuse it. Not called for free waves or when no wave of that name exists.
  std::function<void(WaveHandle existing)> checkExisting;
  // The element type to make the wave with; receives the existing wave or null.
  std::function<WaveTypeCode(WaveHandle existing)> chooseType;
  // Writes the operation's results into the final wave.
  std::function<void(WaveHandle wave)> fill;
};

// Finds (unless `makeFree`), creates or overwrites the destination wave with `sizes`
// (exactly MAX_DIMENSIONS + 1 entries, else 10004 "dims vector for HandleDestWave must have
// size MAX_DIMENSIONS + 1" before the host is asked anything), fills it, marks it modified
// and, for a non-zero `destReference`, hands it back as the operation's destination.
// Failures: a lookup result other than 0 or 2 raises the host's code with "Error retrieving
// wave from operation.", a refused creation the host's code with "Error creating or
// changing wave."; exceptions of the callbacks pass through and end the steps.
void HandleDestWave(int32_t destReference, const DataFolderAndName& destination, bool makeFree,
                    std::span<const int64_t> sizes, const DestWaveCallbacks& callbacks);

}  // namespace zep
