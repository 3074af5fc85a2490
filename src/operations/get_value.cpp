// JSONZEP_GetValue: one element of a document as a number, a text, a numeric or text wave
// of nested arrays, or an exact 64-bit integer. The element is read where it is stored; the
// document's lock, taken for the operation when it finds the document, keeps it unchanged
// while the body runs.
#include <algorithm>
#include <limits>
#include <string>
#include <type_traits>

#include "abi/orvan_exception.h"
#include "bridge/outputs.h"
#include "convert/array_shape.h"
#include "convert/json_to_wave.h"
#include "convert/numbers.h"
#include "operations/bodies.h"
#include "operations/path_parameter.h"
#include "store/paths.h"
#include "waves/element_types.h"
#include "waves/wave_access.h"

namespace zep {
namespace {

// A wave holds at most this many dimensions, so deeper nesting cannot be read into one.
constexpr std::size_t kMaxReadableLevels = kMaxWaveDimensions;

// Elements the arrays do not reach keep a defined value: NaN in float waves, zero in
// integer waves. The extent is the wave's own shape, so that no answer of the host about
// the size of the data region can make the writes run past it; without the known record
// layout every point is one checked request.
void PutInDefinedState(const NumericWaveView& view) {
  VisitNumericType(
      view.Type(),
      [&view](auto tag) {
        using T = typename decltype(tag)::Type;
        view.SetEveryPoint<T>(std::is_floating_point_v<T> ? std::numeric_limits<T>::quiet_NaN()
                                                          : T{0});
      },
      [&view] { Raise(ERR_INVALID_TYPE, "Wave type {} is not supported.", view.Type()); });
}

// The fill's warnings go to the message area in the order of the leaves, also those met
// before a failure that ends the fill.
void FillAndWarn(const Json& element, const NumericWaveView& view, bool quiet) {
  ConversionWarnings warnings;
  ElementIndex index{};
  try {
    FillWaveFromArray(element, view, 0, index, quiet ? nullptr : &warnings);
  } catch (...) {
    for (const std::string& warning : warnings) PrintNotice(warning, kNoticeError);
    throw;
  }
  for (const std::string& warning : warnings) PrintNotice(warning, kNoticeError);
}

struct WaveShape {
  DimensionSizes sizes{};
  ArrayShape measured;

  // Whether the fill writes every point of `view`: only leaves at full depth, one per point.
  bool ReachesEveryPoint(const NumericWaveView& view) const {
    const auto levels = static_cast<int32_t>(measured.sizes.size());
    if (!measured.leavesOnlyInDeepest || view.DimensionCount() != levels) return false;
    for (int32_t d = 0; d < levels; ++d) {
      if (view.Sizes()[d] != sizes[d]) return false;
    }
    return measured.deepestLeaves == static_cast<uint64_t>(view.PointCount());
  }
};

WaveShape ShapeOfArray(const Json& element) {
  if (!element.is_array()) Raise(ERR_INVALID_TYPE, "Path must point to an array.");
  WaveShape shape;
  shape.measured = MeasureArray(element);
  const ArraySizeList& levels = shape.measured.sizes;
  if (levels.size() > kMaxReadableLevels) {
    Raise(ERR_INVALID_TYPE, "Referenced array has more than {} dimensions.", kMaxReadableLevels);
  }
  for (std::size_t d = 0; d < levels.size(); ++d) shape.sizes[d] = ToSignedCount(levels[d]);
  return shape;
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
  SetStringOutput("S_Value", element.get_ref<const Json::string_t&>().c_str());
}

// The destination of a wave form, found or made with the shape of the array.
DestWaveRequest DestinationFor(const DestParam& dest, bool makeFree, const DimensionSizes& sizes) {
  return DestinationOf(dest.word, dest.value, makeFree, sizes);
}

void ReadTextWave(bool quiet, const Json& element, const DestParam& dest, bool makeFree) {
  const DestWaveRequest request = DestinationFor(dest, makeFree, ShapeOfArray(element).sizes);
  if (const WaveHandle existing = FindDestWave(request)) {
    if (WaveTypeOf(existing) != wave_type::kText) {
      Raise(ERR_INVALID_TYPE, "Only text waves are supported with /TWAV.");
    }
  }
  const WaveHandle wave = CreateDestWave(request, wave_type::kText);
  // The text fill replaces every element, those the arrays do not reach with the empty
  // string, in one request: it clears the wave as it fills it.
  FillAndWarn(element, NumericWaveView(wave), quiet);
  FinishDestWave(request, wave);
}

void ReadNumericWave(bool quiet, const Json& element, const DestParam& dest, bool makeFree) {
  const WaveShape shape = ShapeOfArray(element);
  const DestWaveRequest request = DestinationFor(dest, makeFree, shape.sizes);
  // An existing wave keeps its element type; it is asked once, for the check and the choice.
  WaveTypeCode type = wave_type::kFloat64;
  if (const WaveHandle existing = FindDestWave(request)) {
    type = WaveTypeOf(existing);
    if (!IsRealNumericType(type)) Raise(ERR_INVALID_TYPE, "Wave type {} is not supported.", type);
  }
  const WaveHandle wave = CreateDestWave(request, type);
  // The new wave's type and shape, asked once for the pre-fill and the fill.
  const NumericWaveView view(wave);
  // In place no write of the fill can fail, so when the arrays reach every point none is
  // left to the pre-fill and it is not needed.
  if (!(view.InPlace() && shape.ReachesEveryPoint(view))) PutInDefinedState(view);
  FillAndWarn(element, view, quiet);
  FinishDestWave(request, wave);
}

void ReadInt64(const Json& element, const DestParam& dest, bool makeFree) {
  if (!element.is_number_integer()) {
    Raise(ERR_INVALID_TYPE, "Path must point to an integer number.");
  }
  DimensionSizes sizes{};
  sizes[0] = 1;
  const DestWaveRequest request = DestinationFor(dest, makeFree, sizes);
  WaveTypeCode type = wave_type::kUInt64;
  if (const WaveHandle existing = FindDestWave(request)) {
    type = WaveTypeOf(existing);
    if (type != wave_type::kInt64 && type != wave_type::kUInt64) {
      Raise(ERR_INVALID_TYPE,
            "Existing wave for /L must either be of type Int64 or Unsigned Int64.");
    }
    CheckWaveDimensions(existing, {1},
                        "Existing wave for /L must be 1D and have exactly one element.");
  }
  const WaveHandle wave = CreateDestWave(request, type);
  // One element, written with the host's 64-bit element request as the typed writers do.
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
  FinishDestWave(request, wave);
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
