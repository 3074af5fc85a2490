// JSONZEP_GetMaxArraySize: the bounding shape of nested arrays, one point per nesting level,
// so that a procedure can see the sizes JSONZEP_GetValue would give a wave before it reads.
#include <cstring>

#include "convert/json_to_wave.h"
#include "frame/orvan_exception.h"
#include "operations/bodies.h"
#include "store/paths.h"
#include "waves/wave_access.h"

namespace zep {

void BodyGetMaxArraySize(DocumentStore& store, GetMaxArraySizeRecord& record) {
  Require(record.jsonId.Given() && record.jsonPath.Given() && record.dest.Given(),
          "jsonID or jsonPath or destination wave not specified.");
  const Json& element = ResolvePath(store, record.jsonId.value, record.jsonPath.value);
  if (!element.is_array()) Raise(ERR_INVALID_TYPE, "Type of referenced object must be array.");
  ArraySizeList levels;
  MaxArraySize(element, 0, levels);

  DimensionSizes sizes{};
  sizes[0] = ToSignedCount(levels.size());
  DestWaveCallbacks callbacks;
  callbacks.checkExisting = [](WaveHandle) {};
  callbacks.chooseType = [](WaveHandle) { return wave_type::kInt64; };
  // Every level count fits a signed 64-bit element: no array holds 2^63 elements.
  callbacks.fill = [&levels](WaveHandle wave) {
    std::memcpy(WaveDataOf(wave), levels.data(), levels.size() * sizeof(uint64_t));
  };
  HandleDestWave(record.dest.word, record.dest.value, record.free.given != 0, sizes, callbacks);
}

}  // namespace zep
