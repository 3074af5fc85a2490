// JSONZEP_GetValue: one element of a document as a number, a text, a numeric or text wave
// of nested arrays, or an exact 64-bit integer. The element is read where it is stored; the
// store's lock, held by the runner, keeps it unchanged while the body runs.
#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "abi/orvan_exception.h"
#include "bridge/outputs.h"
#include "convert/json_to_wave.h"
#include "convert/numbers.h"
#include "operations/bodies.h"
#include "operations/path_parameter.h"
#include "store/paths.h"
#include "waves/wave_access.h"

namespace zep {
namespace {

// A wave holds at most this many dimensions, so deeper nesting cannot be read into one.
constexpr std::size_t kMaxReadableLevels = kMaxWaveDimensions;

bool IsReadableNumericType(WaveTypeCode type) {
  using namespace wave_type;
  switch (type) {
    case kFloat32:
    case kFloat64:
    case kInt8:
    case kInt16:
    case kInt32:
    case kUInt8:
    case kUInt16:
    case kUInt32:
    case kInt64:
    case kUInt64:
      return true;
    default:
      return false;
  }
}

template <NumericElement T>
void FillEveryPoint(const NumericWaveView& view, T value) {
  if (char* const elements = view.ExactElementsInPlace<T>()) {
    for (int64_t p = 0; p < view.PointCount(); ++p) {
      std::memcpy(elements + p * static_cast<int64_t>(sizeof(T)), &value, sizeof value);
    }
    return;
  }
  for (int64_t p = 0; p < view.PointCount(); ++p) view.SetAt<T>(p, value);
}

// Elements the arrays do not reach keep a defined value: NaN in float waves, zero in
// integer waves. The extent is the wave's own shape, so that no answer of the host about
// the size of the data region can make the writes run past it; without the known record
// layout every point is one checked request.
void PutInDefinedState(WaveHandle wave) {
  const NumericWaveView view(wave);
  switch (view.Type()) {
    case wave_type::kFloat64:
      return FillEveryPoint(view, std::numeric_limits<double>::quiet_NaN());
    case wave_type::kFloat32:
      return FillEveryPoint(view, std::numeric_limits<float>::quiet_NaN());
    case wave_type::kInt8:
      return FillEveryPoint<int8_t>(view, 0);
    case wave_type::kInt16:
      return FillEveryPoint<int16_t>(view, 0);
    case wave_type::kInt32:
      return FillEveryPoint<int32_t>(view, 0);
    case wave_type::kInt64:
      return FillEveryPoint<int64_t>(view, 0);
    case wave_type::kUInt8:
      return FillEveryPoint<uint8_t>(view, 0);
    case wave_type::kUInt16:
      return FillEveryPoint<uint16_t>(view, 0);
    case wave_type::kUInt32:
      return FillEveryPoint<uint32_t>(view, 0);
    case wave_type::kUInt64:
      return FillEveryPoint<uint64_t>(view, 0);
    default:
      Raise(ERR_INVALID_TYPE, "Wave type {} is not supported.", view.Type());
  }
}

DimensionSizes ShapeOfArray(const Json& element) {
  if (!element.is_array()) Raise(ERR_INVALID_TYPE, "Path must point to an array.");
  ArraySizeList levels;
  MaxArraySize(element, 0, levels);
  if (levels.size() > kMaxReadableLevels) {
    Raise(ERR_INVALID_TYPE, "Referenced array has more than {} dimensions.", kMaxReadableLevels);
  }
  DimensionSizes sizes{};
  for (std::size_t d = 0; d < levels.size(); ++d) sizes[d] = ToSignedCount(levels[d]);
  return sizes;
}

void ReadNumber(const Json& element) {
  SetNumericOutput("V_Value", std::numeric_limits<double>::quiet_NaN());
  SetNumericOutput("V_Value", JsonToNumber<double>(element));
}

void ReadText(const Json& element) {
  SetStringOutput("S_Value", "");
  if (element.is_null()) return;
  if (!element.is_string()) {
    try {
      static_cast<void>(element.get<std::string>());
    } catch (const Json::type_error& e) {
      Raise(ERR_CONVERSION, "Can not convert requested value to string: {}", e);
    }
  }
  SetStringOutput("S_Value", element.get_ref<const std::string&>());
}

void ReadTextWave(bool quiet, const Json& element, const DestParam& dest, bool makeFree) {
  const DimensionSizes sizes = ShapeOfArray(element);
  DestWaveCallbacks callbacks;
  callbacks.checkExisting = [](WaveHandle existing) {
    if (WaveTypeOf(existing) != wave_type::kText) {
      Raise(ERR_INVALID_TYPE, "Only text waves are supported with /TWAV.");
    }
  };
  callbacks.chooseType = [](WaveHandle) { return wave_type::kText; };
  // The text fill replaces every element, those the arrays do not reach with the empty
  // string, in one request: it clears the wave as it fills it.
  callbacks.fill = [&](WaveHandle wave) {
    ElementIndex index{};
    FillWaveFromArray(quiet, element, wave, 0, index);
  };
  HandleDestWave(dest.word, dest.value, makeFree, sizes, callbacks);
}

void ReadNumericWave(bool quiet, const Json& element, const DestParam& dest, bool makeFree) {
  const DimensionSizes sizes = ShapeOfArray(element);
  DestWaveCallbacks callbacks;
  callbacks.checkExisting = [](WaveHandle existing) {
    const WaveTypeCode type = WaveTypeOf(existing);
    if (!IsReadableNumericType(type))
      Raise(ERR_INVALID_TYPE, "Wave type {} is not supported.", type);
  };
  callbacks.chooseType = [](WaveHandle existing) {
    return existing != nullptr ? WaveTypeOf(existing) : wave_type::kFloat64;
  };
  callbacks.fill = [&](WaveHandle wave) {
    PutInDefinedState(wave);
    ElementIndex index{};
    FillWaveFromArray(quiet, element, wave, 0, index);
  };
  HandleDestWave(dest.word, dest.value, makeFree, sizes, callbacks);
}

void ReadInt64(const Json& element, const DestParam& dest, bool makeFree) {
  if (!element.is_number_integer()) {
    Raise(ERR_INVALID_TYPE, "Path must point to an integer number.");
  }
  DimensionSizes sizes{};
  sizes[0] = 1;
  DestWaveCallbacks callbacks;
  callbacks.checkExisting = [](WaveHandle existing) {
    const WaveTypeCode type = WaveTypeOf(existing);
    if (type != wave_type::kInt64 && type != wave_type::kUInt64) {
      Raise(ERR_INVALID_TYPE,
            "Existing wave for /L must either be of type Int64 or Unsigned Int64.");
    }
    CheckWaveDimensions(existing, {1},
                        "Existing wave for /L must be 1D and have exactly one element.");
  };
  callbacks.chooseType = [](WaveHandle existing) {
    return existing != nullptr ? WaveTypeOf(existing) : wave_type::kUInt64;
  };
  callbacks.fill = [&element](WaveHandle wave) {
    const ElementIndex first{};
    if (WaveTypeOf(wave) == wave_type::kUInt64) {
      if (!element.is_number_unsigned()) {
        Raise(ERR_CONVERSION, "Attempt to read signed JSON integer to Unsigned Int64 wave.");
      }
      SetWaveElement<uint64_t>(wave, first, element.get<uint64_t>());
    } else {
      // An unsigned value from 2^63 up keeps its bits and so reads as negative.
      const int64_t value = element.is_number_unsigned()
                                ? static_cast<int64_t>(element.get<uint64_t>())
                                : element.get<int64_t>();
      SetWaveElement<int64_t>(wave, first, value);
    }
  };
  HandleDestWave(dest.word, dest.value, makeFree, sizes, callbacks);
}

}  // namespace

void BodyGetValue(DocumentStore& store, GetValueRecord& record) {
  Require(record.jsonId.Given() && record.jsonPath.Given(),
          "Either jsonID or jsonPath not specified.");
  const int forms = (record.v.given != 0) + (record.t.given != 0) + record.wave.Given() +
                    record.l.Given() + record.twav.Given();
  if (forms != 1) {
    Raise(ERR_INPUT_VALUE_COUNT, "One flag of either /L, /V, /T, /TWAV or /WAVE must be given.");
  }
  const Json& element = ResolvePath(store, record.jsonId.value, record.jsonPath.value);
  const bool makeFree = record.free.given != 0;

  if (record.v.given != 0) {
    ReadNumber(element);
  } else if (record.t.given != 0) {
    ReadText(element);
  } else if (record.twav.Given()) {
    ReadTextWave(store.Quiet(), element, record.twav, makeFree);
  } else if (record.wave.Given()) {
    ReadNumericWave(store.Quiet(), element, record.wave, makeFree);
  } else {
    ReadInt64(element, record.l, makeFree);
  }
}

}  // namespace zep
