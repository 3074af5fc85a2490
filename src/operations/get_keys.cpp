// JSONZEP_GetKeys: the member names of one object, in the object's order, one per row of a
// text wave; escaped by default, so that a name read back can be appended to a path as it
// is.
#include <string>
#include <string_view>
#include <vector>

#include "abi/orvan_exception.h"
#include "common/number_conversions.h"
#include "operations/bodies.h"
#include "operations/path_parameter.h"
#include "store/paths.h"
#include "waves/wave_access.h"

namespace zep {

void BodyGetKeys(DocumentStore& store, GetKeysRecord& record) {
  Require(record.jsonId.Given() && record.jsonPath.Given() && record.dest.Given(),
          "Either jsonID, jsonPath or destination wave not specified.");
  RequirePathHandle(record.jsonPath.value);
  bool escape = true;
  if (record.esc.ValueGiven()) {
    escape = FlagValueToBool(record.esc.value, "Can not convert /ESC=x value to boolean.");
  }
  const Json& element = ResolvePath(store, record.jsonId.value, record.jsonPath.value);
  if (!element.is_object()) {
    Raise(ERR_INVALID_TYPE, "Referenced json object must be of type object");
  }

  // Unescaped keys are handed over as they are stored; only escaped ones need new text.
  std::vector<std::string> escaped;
  std::vector<std::string_view> keys;
  keys.reserve(element.size());
  if (escape) {
    escaped.reserve(element.size());
    for (const auto& member : element.items()) escaped.push_back(EscapeToken(member.key()));
    keys.assign(escaped.begin(), escaped.end());
  } else {
    for (const auto& member : element.items()) keys.emplace_back(member.key());
  }

  DimensionSizes sizes{};
  sizes[0] = static_cast<int64_t>(keys.size());
  DestWaveCallbacks callbacks;
  callbacks.checkExisting = [](WaveHandle existing) {
    if (WaveTypeOf(existing) != wave_type::kText) {
      Raise(ERR_INVALID_TYPE, "Only text waves are supported.");
    }
  };
  callbacks.chooseType = [](WaveHandle) { return wave_type::kText; };
  callbacks.fill = [&keys](WaveHandle wave) { SetTextWaveFromList(wave, keys); };
  HandleDestWave(record.dest.word, record.dest.value, record.free.given != 0, sizes, callbacks);
}

}  // namespace zep
