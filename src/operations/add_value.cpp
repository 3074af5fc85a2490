// JSONZEP_AddValue: one new value at a path of a stored document. The value is built and
// checked in full before the document is touched, so a failing call leaves the document
// exactly as it was, also under /O.
#include <cmath>
#include <string>
#include <utility>

#include "abi/orvan_exception.h"
#include "bridge/outputs.h"
#include "common/number_conversions.h"
#include "convert/numbers.h"
#include "operations/add_value_compound.h"
#include "operations/add_value_target.h"
#include "operations/bodies.h"
#include "operations/path_parameter.h"
#include "store/paths.h"
#include "waves/wave_elements.h"
#include "waves/wave_queries.h"
#include "waves/wave_types.h"

namespace zep {
namespace {

int CountValueFlags(const AddValueRecord& record) {
  const bool given[] = {record.boolIn.Given(),  record.intIn.Given(), record.join.Given(),
                        record.waveI64.Given(), record.n.given != 0,  record.obj.Given(),
                        record.text.Given(),    record.num.Given(),   record.wave.Given()};
  int count = 0;
  for (const bool flag : given) count += flag ? 1 : 0;
  return count;
}

int32_t SignificanceOf(const NumberParam& sig) {
  if (!sig.Given()) return NoSignificance;
  const int32_t significance = NumberToInt32(sig.value, "Invalid significance value.");
  if (significance < 0) Raise(ERR_CONVERSION, "Significance must be >= 0");
  return significance;
}

// Up to 2147483647 a signed integer; above it, up to 4294967295, an unsigned one. The
// comparison is made before truncation, so 2147483647.5 is unsigned.
Json IntegerValue(double value) {
  constexpr const char* kMessage = "Invalid integer value at /I=x.";
  if (value > 2147483647.0) {
    if (std::isinf(value)) Raise(host_error::kNotFinite, "{}", kMessage);
    if (value > 4294967295.0) Raise(host_error::kOutOfRange, "{}", kMessage);
    return Json(static_cast<uint64_t>(value));
  }
  return Json(static_cast<int64_t>(NumberToInt32(value, kMessage)));
}

Json Int64WaveValue(WaveHandle wave) {
  if (wave == nullptr) Raise(host_error::kNullWaveParameter, "/L parameter is null");
  CheckWaveDimensions(wave, {1}, "Input wave for /L must be 1D and have exactly one element.");
  const ElementIndex origin{};
  switch (WaveTypeOf(wave)) {
    case wave_type::kInt64:
      return Json(GetWaveElement<int64_t>(wave, origin));
    case wave_type::kUInt64:
      return Json(GetWaveElement<uint64_t>(wave, origin));
    default:
      Raise(ERR_INVALID_TYPE, "Input wave for /L must be of type INT64 or Unsigned INT64.");
  }
}

Json TextValue(Handle text) {
  if (text == nullptr) Raise(host_error::kNullString, "string parameter for /T flag is null.");
  return Json(HandleToString(text));
}

// A NaN or an infinity that becomes a new element or member is stored as its text; as the
// root or in place of an element it stays a floating-point number.
Json FloatValue(const AddTarget& target, double value, int32_t significance) {
  const double rounded = ApplySignificance(value, significance);
  if (std::isfinite(rounded) || !LandsAsNewElementOrMember(target)) return Json(rounded);
  return Json(std::string(NonFiniteToText(rounded)));
}

}  // namespace

void BodyAddValue(DocumentStore& store, AddValueRecord& record) {
  if (CountValueFlags(record) != 1) {
    Raise(ERR_INPUT_VALUE_COUNT,
          "Only one flag of /B /I /JOIN /L /N /OBJ /T /V or /WAVE is allowed at a time.");
  }
  Require(record.jsonId.Given() && record.jsonPath.Given(),
          "Either jsonID or jsonPath not specified.");
  const std::string path = PathText(record.jsonPath.value);
  const std::size_t slot = store.FindDocument(record.jsonId.value);
  // The joined document is locked now, before anything inside the target is held: taking
  // both in their fixed order may mean taking the target's lock again.
  if (record.join.Given()) store.HoldSecondDocument(record.join.value);
  // Whatever the value is made from (the host's numbers, text and waves, another document)
  // is built or copied in this document's memory.
  const ArenaScope scope(store.ArenaAt(slot));
  AddTarget target = ResolveAddTarget(store, slot, path, record.o.given != 0);
  const int32_t significance = SignificanceOf(record.sig);

  if (record.join.Given()) return AddJoinedDocument(store, slot, target, record.join.value);
  if (record.obj.Given()) return AddEmptyObjects(target, record.obj);
  if (record.wave.Given()) return AddWave(target, record.wave.value, significance);

  Json value;
  if (record.waveI64.Given()) {
    value = Int64WaveValue(record.waveI64.value);
  } else if (record.boolIn.Given()) {
    value = FlagValueToBool(record.boolIn.value, "Invalid boolean value at /B=x.");
  } else if (record.intIn.Given()) {
    value = IntegerValue(record.intIn.value);
  } else if (record.text.Given()) {
    value = TextValue(record.text.value);
  } else if (record.num.Given()) {
    value = FloatValue(target, record.num.value, significance);
  }
  // /N leaves the value null.
  PlaceValue(target, std::move(value));
}

}  // namespace zep
