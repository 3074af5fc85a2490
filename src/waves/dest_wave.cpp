#include "waves/dest_wave.h"

#include <algorithm>

#include "abi/orvan_exception.h"
#include "bridge/host_bridge.h"

namespace zep {
namespace {

// Options words of the destination request.
constexpr int32_t kLookUpOnly = 16 + 1;
constexpr int32_t kCreateOrOverwrite = 4 + 1;
constexpr int32_t kMakeFree = 8;
// Result of a look-up that found no wave of the name.
constexpr int32_t kNoSuchWave = 2;

int32_t MakeDestWave(const DataFolderAndName& destination, int32_t destReference, int32_t options,
                     DimensionSizes& sizes, WaveTypeCode type, WaveHandle& wave) {
  wave = nullptr;
  return static_cast<int32_t>(bridge::CallHost(HostRequest::MakeDestWave, destination.folder,
                                               destination.name, destReference, options,
                                               sizes.data(), type, &wave, nullptr));
}

}  // namespace

void HandleDestWave(int32_t destReference, const DataFolderAndName& destination, bool makeFree,
                    std::span<const int64_t> sizes, const DestWaveCallbacks& callbacks) {
  Require(sizes.size() == MAX_DIMENSIONS + 1,
          "dims vector for HandleDestWave must have size MAX_DIMENSIONS + 1");
  DimensionSizes dims{};
  std::copy(sizes.begin(), sizes.end(), dims.begin());

  WaveHandle existing = nullptr;
  int32_t options = kMakeFree;
  if (!makeFree) {
    const int32_t found =
        MakeDestWave(destination, destReference, kLookUpOnly, dims, wave_type::kText, existing);
    if (found != 0 && found != kNoSuchWave) Raise(found, "Error retrieving wave from operation.");
    if (found == 0) {
      callbacks.checkExisting(existing);
    } else {
      existing = nullptr;
    }
    options = kCreateOrOverwrite;
  }

  const WaveTypeCode type = callbacks.chooseType(existing);
  WaveHandle wave = nullptr;
  const int32_t made = MakeDestWave(destination, destReference, options, dims, type, wave);
  if (made != 0) Raise(made, "Error creating or changing wave.");

  callbacks.fill(wave);
  bridge::CallHost(HostRequest::WaveModified, wave);
  if (destReference != 0) bridge::CallHost(HostRequest::SetOperationWaveRef, wave, destReference);
}

}  // namespace zep
