/*
 * Turns an operation's destination parameter into host requests, all built from one
 * DestWaveRequest. Look-up and creation share MakeDestWave and differ in the options word and the
 * type they pass; a non-zero result is raised as an exception, except the look-up's code for a
 * missing name. HandleDestWave chains the steps: the handle found feeds the check and the choice
 * of type, and the handle created feeds the fill and the finish.
 */
#include "waves/dest_wave.h"

#include <algorithm>

#include "abi/orvan_exception.h"
#include "abi/records.h"
#include "bridge/host_bridge.h"

namespace zep {
namespace {

// Options words of the destination request.
constexpr int32_t kLookUpOnly = 16 + 1;
constexpr int32_t kCreateOrOverwrite = 4 + 1;
constexpr int32_t kMakeFree = 8;
// Result of a look-up that found no wave of the name.
constexpr int32_t kNoSuchWave = 2;

int32_t MakeDestWave(const DestWaveRequest& request, int32_t options, WaveTypeCode type,
                     WaveHandle& wave) {
  // The host may write to the size vector; each request gets its own copy.
  DimensionSizes sizes = request.sizes;
  wave = nullptr;
  return static_cast<int32_t>(bridge::CallHost(HostRequest::MakeDestWave, request.folder,
                                               request.name, request.reference, options,
                                               sizes.data(), type, &wave, nullptr));
}

}  // namespace

DestWaveRequest DestinationOf(int32_t destReference, const DataFolderAndName& destination,
                              bool makeFree, const DimensionSizes& sizes) {
  return DestWaveRequest{destReference, destination.folder, destination.name, makeFree, sizes};
}

WaveHandle FindDestWave(const DestWaveRequest& request) {
  if (request.makeFree) return nullptr;
  WaveHandle existing = nullptr;
  const int32_t found = MakeDestWave(request, kLookUpOnly, wave_type::kText, existing);
  // An answer rather than a failure: 0 gives the handle, 2 gives null, and another code, say 10,
  // is raised as it stands.
  if (found == kNoSuchWave) return nullptr;
  if (found != 0) Raise(found, "Error retrieving wave from operation.");
  return existing;
}

WaveHandle CreateDestWave(const DestWaveRequest& request, WaveTypeCode type) {
  WaveHandle wave = nullptr;
  const int32_t options = request.makeFree ? kMakeFree : kCreateOrOverwrite;
  const int32_t made = MakeDestWave(request, options, type, wave);
  if (made != 0) Raise(made, "Error creating or changing wave.");
  return wave;
}

void FinishDestWave(const DestWaveRequest& request, WaveHandle wave) {
  bridge::CallHost(HostRequest::WaveModified, wave);
  if (request.reference != 0) {
    bridge::CallHost(HostRequest::SetOperationWaveRef, wave, request.reference);
  }
}

void HandleDestWave(int32_t destReference, const DataFolderAndName& destination, bool makeFree,
                    std::span<const int64_t> sizes, const DestWaveCallbacks& callbacks) {
  // Comes before the copy because dims has a fixed number of entries, while std::copy writes as
  // many as the span holds.
  Require(sizes.size() == kSizeVectorEntries,
          "dims vector for HandleDestWave must have size MAX_DIMENSIONS + 1");
  DimensionSizes dims{};
  std::copy(sizes.begin(), sizes.end(), dims.begin());
  const DestWaveRequest request = DestinationOf(destReference, destination, makeFree, dims);

  const WaveHandle existing = FindDestWave(request);
  if (existing != nullptr) callbacks.checkExisting(existing);
  // The type is chosen while the argument is evaluated, so before the host overwrites the wave;
  // `existing` is not used after this.
  const WaveHandle wave = CreateDestWave(request, callbacks.chooseType(existing));
  // If the fill throws, the wave has been made but is neither marked modified nor handed back.
  callbacks.fill(wave);
  FinishDestWave(request, wave);
}

}  // namespace zep
