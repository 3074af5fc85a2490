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
#include "convert/json_to_element.h"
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

// The shape a destination wave is made with and, for the array forms, the arrays measured.
struct DestinationShape {
  DimensionSizes sizes{};
  ArrayShape measured;
};

// Whether the fill writes every point of `view`: only leaves at full depth, one per point.
bool ReachesEveryPoint(const DestinationShape& shape, const NumericWaveView& view) {
  const auto levels = static_cast<int32_t>(shape.measured.sizes.size());
  if (!shape.measured.leavesOnlyInDeepest || view.DimensionCount() != levels) return false;
  for (int32_t d = 0; d < levels; ++d) {
    if (view.Sizes()[d] != shape.sizes[d]) return false;
  }
  return shape.measured.deepestLeaves == static_cast<uint64_t>(view.PointCount());
}

DestinationShape ShapeOfArray(const Json& element) {
  if (!element.is_array()) Raise(ERR_INVALID_TYPE, "Path must point to an array.");
  DestinationShape shape;
  shape.measured = MeasureArray(element);
  const ArraySizeList& levels = shape.measured.sizes;
  if (levels.size() > kMaxReadableLevels) {
    Raise(ERR_INVALID_TYPE, "Referenced array has more than {} dimensions.", kMaxReadableLevels);
  }
  for (std::size_t d = 0; d < levels.size(); ++d) shape.sizes[d] = ToSignedCount(levels[d]);
  return shape;
}

DestinationShape ShapeOfInteger(const Json& element) {
  if (!element.is_number_integer()) {
    Raise(ERR_INVALID_TYPE, "Path must point to an integer number.");
  }
  DestinationShape shape;
  shape.sizes[0] = 1;
  return shape;
}

void ReadNumber(const Json& element) {
  SetNumericOutput("V_Value", std::numeric_limits<double>::quiet_NaN());
  SetNumericOutput("V_Value", JsonToNumber<double>(element));
}

void ReadText(const Json& element) {
  SetStringOutput("S_Value", "");
  if (element.is_null()) return;
  SetStringOutput("S_Value", StringOf(element).c_str());
}

void RefuseUnlessText(WaveHandle /*existing*/, WaveTypeCode type) {
  if (type != wave_type::kText)
    Raise(ERR_INVALID_TYPE, "Only text waves are supported with /TWAV.");
}

void RefuseUnlessRealNumeric(WaveHandle /*existing*/, WaveTypeCode type) {
  if (!IsRealNumericType(type)) Raise(ERR_INVALID_TYPE, "Wave type {} is not supported.", type);
}

void RefuseUnlessOneInt64(WaveHandle existing, WaveTypeCode type) {
  if (type != wave_type::kInt64 && type != wave_type::kUInt64) {
    Raise(ERR_INVALID_TYPE, "Existing wave for /L must either be of type Int64 or Unsigned Int64.");
  }
  CheckWaveDimensions(existing, {1},
                      "Existing wave for /L must be 1D and have exactly one element.");
}

// The text fill replaces every element, those the arrays do not reach with the empty string,
// in one request: it clears the wave as it fills it.
void FillTextWave(const Json& element, const DestinationShape& /*shape*/, WaveHandle wave,
                  bool quiet) {
  FillAndWarn(element, NumericWaveView(wave), quiet);
}

void FillNumericWave(const Json& element, const DestinationShape& shape, WaveHandle wave,
                     bool quiet) {
  // The new wave's type and shape, asked once for the pre-fill and the fill.
  const NumericWaveView view(wave);
  // In place no write of the fill can fail, so when the arrays reach every point none is
  // left to the pre-fill and it is not needed.
  if (!(view.InPlace() && ReachesEveryPoint(shape, view))) PutInDefinedState(view);
  FillAndWarn(element, view, quiet);
}

// One element, written with the host's 64-bit element request as the typed writers do.
void FillInt64Wave(const Json& element, const DestinationShape& /*shape*/, WaveHandle wave,
                   bool /*quiet*/) {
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
}

// What a wave form asks of its destination. The forms differ only here; the road to the
// host's wave is one (ReadIntoWave).
struct WaveForm {
  // The shape of the wave the element needs; refuses an element the form cannot read.
  DestinationShape (*shape)(const Json& element);
  // The element type of a wave made anew; a wave found under the name keeps its own.
  WaveTypeCode newType;
  // Refuses a wave found under the destination's name that the form cannot fill; `type` is
  // its element type, asked once for the check and the choice.
  void (*refuseExisting)(WaveHandle existing, WaveTypeCode type);
  void (*fill)(const Json& element, const DestinationShape& shape, WaveHandle wave, bool quiet);
};

constexpr WaveForm kTextWaveForm{ShapeOfArray, wave_type::kText, RefuseUnlessText, FillTextWave};
constexpr WaveForm kNumericWaveForm{ShapeOfArray, wave_type::kFloat64, RefuseUnlessRealNumeric,
                                    FillNumericWave};
constexpr WaveForm kInt64Form{ShapeOfInteger, wave_type::kUInt64, RefuseUnlessOneInt64,
                              FillInt64Wave};

// Every wave form's way to its destination: the shape, the wave found under the name and
// checked, the wave made, filled and handed back.
void ReadIntoWave(const WaveForm& form, const Json& element, const DestParam& dest, bool makeFree,
                  bool quiet) {
  const DestinationShape shape = form.shape(element);
  const DestWaveRequest request = DestinationOf(dest.word, dest.value, makeFree, shape.sizes);
  WaveTypeCode type = form.newType;
  if (const WaveHandle existing = FindDestWave(request)) {
    type = WaveTypeOf(existing);
    form.refuseExisting(existing, type);
  }
  const WaveHandle wave = CreateDestWave(request, type);
  form.fill(element, shape, wave, quiet);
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
    ReadIntoWave(kTextWaveForm, element, record.twav, makeFree, store.Quiet());
  } else if (record.wave.Given()) {
    ReadIntoWave(kNumericWaveForm, element, record.wave, makeFree, store.Quiet());
  } else {
    ReadIntoWave(kInt64Form, element, record.l, makeFree, store.Quiet());
  }
}

}  // namespace zep
