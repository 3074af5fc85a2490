// JSONZEP_GetMaxArraySize: the bounding shape of nested arrays, one point per nesting level,
// so that a procedure can see the sizes JSONZEP_GetValue would give a wave before it reads.
#include "abi/orvan_exception.h"
#include "convert/array_shape.h"
#include "operations/bodies.h"
#include "operations/path_parameter.h"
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
  // Any existing wave is replaced by the signed 64-bit one.
  const DestWaveRequest request =
      DestinationOf(record.dest.word, record.dest.value, record.free.given != 0, sizes);
  FindDestWave(request);
  const WaveHandle wave = CreateDestWave(request, wave_type::kInt64);
  // Every level count fits a signed 64-bit element: no array holds 2^63 elements. The copy
  // is bounded by the wave's own shape; without the known record layout each level is one
  // checked request.
  const NumericWaveView view(wave);
  for (std::size_t d = 0; d < levels.size(); ++d) {
    view.SetAt<int64_t>(static_cast<int64_t>(d), static_cast<int64_t>(levels[d]));
  }
  FinishDestWave(request, wave);
}

}  // namespace zep
