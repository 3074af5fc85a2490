#include "convert/wave_to_json.h"

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>

#include "abi/orvan_exception.h"
#include "convert/numbers.h"
#include "waves/numeric_wave_view.h"
#include "waves/wave_elements.h"
#include "waves/wave_types.h"

namespace zep {
namespace {

// The shape walked in JSON order, with the distance between neighbouring points of each
// dimension in the wave's storage (the first dimension fastest).
struct Walk {
  int32_t dimensionCount = 0;
  std::array<int64_t, kMaxWaveDimensions> sizes{};
  std::array<int64_t, kMaxWaveDimensions> strides{};
};

Walk WalkOf(const WaveDimensions& dimensions) {
  // The count comes from the host; a wave has at most four dimensions, and one that claims
  // more (or a negative size) cannot be walked.
  if (dimensions.count < 0 || dimensions.count > kMaxWaveDimensions) {
    Raise(host_error::kBadHandle, "Error retrieving wave dimension.");
  }
  for (int32_t d = 0; d < dimensions.count; ++d) {
    if (dimensions.sizes[d] < 0) Raise(host_error::kBadHandle, "Error retrieving wave dimension.");
  }
  Walk walk;
  walk.dimensionCount = dimensions.count;
  int64_t stride = 1;
  for (int32_t d = 0; d < dimensions.count; ++d) {
    walk.sizes[d] = dimensions.sizes[d];
    walk.strides[d] = stride;
    stride *= dimensions.sizes[d];
  }
  return walk;
}

// Builds level `level` into `array`; `append(innermost, point, index)` appends the JSON
// value of a point, or `appendElements` false leaves the innermost arrays empty.
template <typename AppendElement>
void FillLevel(Json::array_t& array, const Walk& walk, int32_t level, int64_t basePoint,
               ElementIndex& index, const AppendElement& append, bool appendElements) {
  if (level >= kMaxWaveDimensions) return;  // never: WalkOf allows four levels at most
  const int64_t size = walk.sizes[level];
  const int64_t stride = walk.strides[level];
  if (level + 1 < walk.dimensionCount) {
    array.reserve(static_cast<std::size_t>(size));
    for (int64_t j = 0; j < size; ++j) {
      index[level] = j;
      array.emplace_back(Json::value_t::array);
      FillLevel(array.back().get_ref<Json::array_t&>(), walk, level + 1, basePoint + j * stride,
                index, append, appendElements);
    }
    return;
  }
  if (!appendElements) return;
  array.reserve(static_cast<std::size_t>(size));
  for (int64_t i = 0; i < size; ++i) {
    index[level] = i;
    append(array, basePoint + i * stride, index);
  }
}

template <typename AppendElement>
void FillAll(Json& array, const WaveDimensions& dimensions, const AppendElement& append,
             bool appendElements = true) {
  const Walk walk = WalkOf(dimensions);
  ElementIndex index{};
  FillLevel(array.get_ref<Json::array_t&>(), walk, 0, 0, index, append, appendElements);
}

template <typename Float>
void AppendFloat(Json::array_t& into, Float value, int32_t significance) {
  if (!std::isfinite(value)) {
    into.emplace_back(std::string(NonFiniteToText(static_cast<double>(value))));
  } else if (significance == NoSignificance) {
    into.emplace_back(static_cast<double>(value));
  } else {
    into.emplace_back(static_cast<double>(ApplySignificance(value, significance)));
  }
}

// Signed integers become signed-integer numbers, unsigned ones unsigned-integer numbers.
template <typename Integer>
void AppendInteger(Json::array_t& into, Integer value) {
  using Stored = std::conditional_t<std::is_signed_v<Integer>, int64_t, uint64_t>;
  into.emplace_back(static_cast<Stored>(value));
}

// Reads every point as T, the wave's own element type. With the known record layout the
// elements are read straight from the data region (the wave's type is T, so each point is
// one stored T); otherwise through the view, one host request per element.
template <typename T, typename AppendValue>
void FillNumbers(Json& array, const NumericWaveView& view, const WaveDimensions& dimensions,
                 const AppendValue& appendValue) {
  if (const char* data = view.ExactElementsInPlace<T>(); data != nullptr) {
    FillAll(array, dimensions, [&](Json::array_t& into, int64_t point, const ElementIndex&) {
      T value;
      std::memcpy(&value, data + point * static_cast<int64_t>(sizeof(T)), sizeof value);
      appendValue(into, value);
    });
    return;
  }
  FillAll(array, dimensions, [&](Json::array_t& into, int64_t point, const ElementIndex&) {
    appendValue(into, view.GetAt<T>(point));
  });
}

template <typename Float>
void FillFloats(Json& array, const NumericWaveView& view, const WaveDimensions& dimensions,
                int32_t significance) {
  FillNumbers<Float>(array, view, dimensions, [significance](Json::array_t& into, Float value) {
    AppendFloat(into, value, significance);
  });
}

template <typename Integer>
void FillIntegers(Json& array, const NumericWaveView& view, const WaveDimensions& dimensions) {
  FillNumbers<Integer>(array, view, dimensions,
                       [](Json::array_t& into, Integer value) { AppendInteger(into, value); });
}

}  // namespace

void FillArrayFromWave(Json& array, WaveHandle wave, const WaveDimensions& dimensions,
                       int32_t significance) {
  const WaveTypeCode type = WaveTypeOf(wave);
  if (type == wave_type::kText) {
    FillAll(array, dimensions, [&](Json::array_t& into, int64_t, const ElementIndex& index) {
      into.emplace_back(GetTextElement(wave, index));
    });
    return;
  }
  // Types without numbers (wave references and the like) keep their nesting, empty inside.
  switch (type) {
    case wave_type::kFloat32:
    case wave_type::kFloat64:
    case wave_type::kInt8:
    case wave_type::kInt16:
    case wave_type::kInt32:
    case wave_type::kInt64:
    case wave_type::kUInt8:
    case wave_type::kUInt16:
    case wave_type::kUInt32:
    case wave_type::kUInt64:
      break;
    default:
      FillAll(
          array, dimensions, [](Json::array_t&, int64_t, const ElementIndex&) {}, false);
      return;
  }

  const NumericWaveView view(wave);
  switch (type) {
    case wave_type::kFloat32:
      return FillFloats<float>(array, view, dimensions, significance);
    case wave_type::kFloat64:
      return FillFloats<double>(array, view, dimensions, significance);
    case wave_type::kInt8:
      return FillIntegers<int8_t>(array, view, dimensions);
    case wave_type::kInt16:
      return FillIntegers<int16_t>(array, view, dimensions);
    case wave_type::kInt32:
      return FillIntegers<int32_t>(array, view, dimensions);
    case wave_type::kInt64:
      return FillIntegers<int64_t>(array, view, dimensions);
    case wave_type::kUInt8:
      return FillIntegers<uint8_t>(array, view, dimensions);
    case wave_type::kUInt16:
      return FillIntegers<uint16_t>(array, view, dimensions);
    case wave_type::kUInt32:
      return FillIntegers<uint32_t>(array, view, dimensions);
    default:
      return FillIntegers<uint64_t>(array, view, dimensions);
  }
}

}  // namespace zep
