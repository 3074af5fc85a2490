#include "convert/wave_to_json.h"

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "abi/orvan_exception.h"
#include "convert/numbers.h"
#include "waves/element_types.h"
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

Walk WalkOf(const NumericWaveView& view) {
  // The count comes from the host; a wave has at most four dimensions, and one that claims
  // more (or a negative size) cannot be walked.
  const int32_t count = view.DimensionCount();
  if (count < 0 || count > kMaxWaveDimensions) {
    Raise(host_error::kBadHandle, "Error retrieving wave dimension.");
  }
  for (int32_t d = 0; d < count; ++d) {
    if (view.Sizes()[d] < 0) Raise(host_error::kBadHandle, "Error retrieving wave dimension.");
  }
  Walk walk;
  walk.dimensionCount = count;
  int64_t stride = 1;
  for (int32_t d = 0; d < count; ++d) {
    walk.sizes[d] = view.Sizes()[d];
    walk.strides[d] = stride;
    stride *= view.Sizes()[d];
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
void FillAll(Json& array, const NumericWaveView& view, const AppendElement& append,
             bool appendElements = true) {
  const Walk walk = WalkOf(view);
  ElementIndex index{};
  FillLevel(array.get_ref<Json::array_t&>(), walk, 0, 0, index, append, appendElements);
}

// Rounded, or as text when not finite: kept out of line so that the common element, a finite
// number without significance, costs no call.
template <typename Float>
[[gnu::noinline]] void AppendRoundedOrText(Json::array_t& into, Float value, int32_t significance) {
  if (!std::isfinite(value)) {
    into.emplace_back(std::string(NonFiniteToText(static_cast<double>(value))));
  } else {
    into.emplace_back(static_cast<double>(ApplySignificance(value, significance)));
  }
}

template <typename Float>
void AppendFloat(Json::array_t& into, Float value, int32_t significance) {
  if (significance == NoSignificance && std::isfinite(value)) {
    into.emplace_back(static_cast<double>(value));
  } else {
    AppendRoundedOrText(into, value, significance);
  }
}

// Floats become floating-point numbers (rounded, or as text when not finite), signed
// integers signed-integer numbers, unsigned ones unsigned-integer numbers.
template <NumericElement T>
void AppendElement(Json::array_t& into, T value, int32_t significance) {
  if constexpr (std::is_floating_point_v<T>) {
    AppendFloat(into, value, significance);
  } else if constexpr (std::is_signed_v<T>) {
    into.emplace_back(static_cast<int64_t>(value));
  } else {
    into.emplace_back(static_cast<uint64_t>(value));
  }
}

// Builds the nesting of levels `level` and deeper into `array`, every array with its final
// capacity, and records each innermost array under the point of its first element.
void BuildNesting(Json::array_t& array, const Walk& walk, int32_t level, int64_t basePoint,
                  std::vector<Json::array_t*>& innermost) {
  const auto size = static_cast<std::size_t>(walk.sizes[level]);
  array.reserve(size);
  if (level + 1 == walk.dimensionCount) {
    innermost[static_cast<std::size_t>(basePoint)] = &array;
    return;
  }
  for (std::size_t j = 0; j < size; ++j) {
    array.emplace_back(Json::value_t::array);
    BuildNesting(array.back().get_ref<Json::array_t&>(), walk, level + 1,
                 basePoint + static_cast<int64_t>(j) * walk.strides[level], innermost);
  }
}

// The innermost arrays run along the last dimension, the slowest in storage, so that walking
// them in JSON order reads the wave one element per cache line. Their first elements are
// points 0 to S - 1 (S the stride of the last dimension), so appending to all of them at
// once reads the data region in storage order. The result is the same; only an element that
// could fail (a rounding under a significance) would be met in another order, so those take
// the JSON order.
template <NumericElement T>
void FillInStorageOrder(Json& array, const NumericWaveView& view, const char* data) {
  const Walk walk = WalkOf(view);
  const int32_t last = walk.dimensionCount - 1;
  std::vector<Json::array_t*> innermost(static_cast<std::size_t>(walk.strides[last]));
  BuildNesting(array.get_ref<Json::array_t&>(), walk, 0, 0, innermost);
  int64_t point = 0;
  for (int64_t i = 0; i < walk.sizes[last]; ++i) {
    for (Json::array_t* into : innermost) {
      T value;
      std::memcpy(&value, data + point * static_cast<int64_t>(sizeof(T)), sizeof value);
      AppendElement(*into, value, NoSignificance);
      ++point;
    }
  }
}

// Reads every point as T, the wave's own element type. With the known record layout the
// elements are read straight from the data region (the wave's type is T, so each point is
// one stored T); otherwise through the view, one host request per element.
template <NumericElement T>
void FillNumbers(Json& array, const NumericWaveView& view, int32_t significance) {
  if (const char* data = view.ExactElementsInPlace<T>(); data != nullptr) {
    const bool canFail = std::is_floating_point_v<T> && significance != NoSignificance;
    if (!canFail && view.DimensionCount() >= 2 && view.DimensionCount() <= kMaxWaveDimensions) {
      return FillInStorageOrder<T>(array, view, data);
    }
    FillAll(array, view, [&](Json::array_t& into, int64_t point, const ElementIndex&) {
      T value;
      std::memcpy(&value, data + point * static_cast<int64_t>(sizeof(T)), sizeof value);
      AppendElement(into, value, significance);
    });
    return;
  }
  FillAll(array, view, [&](Json::array_t& into, int64_t point, const ElementIndex&) {
    AppendElement(into, view.GetAt<T>(point), significance);
  });
}

}  // namespace

void FillArrayFromWave(Json& array, const NumericWaveView& view, int32_t significance) {
  const WaveTypeCode type = view.Type();
  if (type == wave_type::kText) {
    FillAll(array, view, [&](Json::array_t& into, int64_t, const ElementIndex& index) {
      into.emplace_back(ReadTextElement(view.Wave(), index));
    });
    return;
  }
  VisitNumericType(
      type, [&](auto tag) { FillNumbers<typename decltype(tag)::Type>(array, view, significance); },
      // Types without numbers (wave references and the like) keep their nesting, empty
      // inside.
      [&] {
        FillAll(
            array, view, [](Json::array_t&, int64_t, const ElementIndex&) {}, false);
      });
}

}  // namespace zep
