#include "convert/wave_to_json.h"

#include <cmath>
#include <iterator>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "abi/orvan_exception.h"
#include "convert/numbers.h"
#include "waves/element_types.h"
#include "waves/elements_in_place.h"
#include "waves/numeric_wave_view.h"
#include "waves/wave_elements.h"
#include "waves/wave_shape.h"
#include "waves/wave_types.h"

namespace zep {
namespace {

// The shape as the walk takes it: a wave has at most four dimensions, and the count and sizes
// come from the host, so one that claims more (or a negative size) cannot be walked.
const WaveShape& WalkableShape(const NumericWaveView& view) {
  const WaveShape& shape = view.Shape();
  const int32_t count = shape.DimensionCount();
  if (count < 0 || count > kMaxWaveDimensions) {
    Raise(host_error::kBadHandle, "Error retrieving wave dimension.");
  }
  for (int32_t d = 0; d < count; ++d) {
    if (shape.Sizes()[d] < 0) Raise(host_error::kBadHandle, "Error retrieving wave dimension.");
  }
  return shape;
}

// The innermost level of the walk: the array along the last dimension, made from the points
// first, first + stride, ... (`size` of them), with `index` holding the position of the
// array's first element and `level` the last dimension.
struct Innermost {
  Json::array_t& into;
  int64_t first;
  int64_t stride;
  int64_t size;
  ElementIndex& index;
  int32_t level;
};

// Builds the nesting of level `level` and deeper into `array`, every array with its final
// capacity; `build(innermost)` makes each innermost array.
template <typename Build>
void FillLevel(Json::array_t& array, const WaveShape& shape, int32_t level, int64_t basePoint,
               ElementIndex& index, const Build& build) {
  if (level >= kMaxWaveDimensions) return;  // never: WalkableShape allows four levels at most
  const int64_t size = shape.Sizes()[level];
  const int64_t stride = shape.Stride(level);
  if (level + 1 < shape.DimensionCount()) {
    array.reserve(static_cast<std::size_t>(size));
    for (int64_t j = 0; j < size; ++j) {
      index[level] = j;
      array.emplace_back(Json::value_t::array);
      FillLevel(array.back().get_ref<Json::array_t&>(), shape, level + 1, basePoint + j * stride,
                index, build);
    }
    index[level] = 0;
    return;
  }
  build(Innermost{array, basePoint, stride, size, index, level});
}

template <typename Build>
void FillInnermost(Json& array, const NumericWaveView& view, const Build& build) {
  const WaveShape& shape = WalkableShape(view);
  ElementIndex index{};
  FillLevel(array.get_ref<Json::array_t&>(), shape, 0, 0, index, build);
}

// The innermost arrays element by element: `append(into, point, index)` appends the JSON
// value of a point.
template <typename AppendElement>
void FillAll(Json& array, const NumericWaveView& view, const AppendElement& append) {
  FillInnermost(array, view, [&append](const Innermost& row) {
    row.into.reserve(static_cast<std::size_t>(row.size));
    for (int64_t i = 0; i < row.size; ++i) {
      row.index[row.level] = i;
      append(row.into, row.first + i * row.stride, row.index);
    }
  });
}

// The JSON value of a stored element.
template <NumericElement T>
Json JsonOfElement(T value, int32_t significance) {
  if constexpr (std::is_floating_point_v<T>) {
    if (!std::isfinite(value)) return Json(Json::string_t(NonFiniteToText(value)));
    if (significance == NoSignificance) return Json(static_cast<double>(value));
    return Json(static_cast<double>(ApplySignificance(value, significance)));
  } else if constexpr (std::is_signed_v<T>) {
    return Json(static_cast<int64_t>(value));
  } else {
    return Json(static_cast<uint64_t>(value));
  }
}

// The elements of one innermost array read in place, every `stride`-th stored T from a first
// point, as their JSON values: an array constructed from a pair of these is made at its final
// size in one pass, each element built where it stays, with no capacity check per element.
// Without a significance nothing here can fail.
template <NumericElement T>
class StoredElements {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = Json;
  using difference_type = std::ptrdiff_t;
  using pointer = void;
  using reference = Json;

  StoredElements(ElementsInPlace<T> elements, int64_t point, int64_t stride)
      : elements_(elements), point_(point), stride_(stride) {}

  Json operator*() const { return JsonOfElement(elements_.Load(point_), NoSignificance); }
  StoredElements& operator++() {
    point_ += stride_;
    return *this;
  }
  StoredElements operator++(int) {
    StoredElements before = *this;
    point_ += stride_;
    return before;
  }
  bool operator==(const StoredElements& other) const { return point_ == other.point_; }

 private:
  ElementsInPlace<T> elements_;
  int64_t point_;
  int64_t stride_;
};

template <NumericElement T>
void FillInPlace(Json& array, const NumericWaveView& view, ElementsInPlace<T> elements) {
  FillInnermost(array, view, [elements](const Innermost& row) {
    const int64_t end = row.first + row.size * row.stride;
    row.into = Json::array_t(StoredElements<T>(elements, row.first, row.stride),
                             StoredElements<T>(elements, end, row.stride));
  });
}

// Reads every point as T, the wave's own element type. With the known record layout the
// elements are read straight from the data region (the wave's type is T, so each point is
// one stored T); otherwise through the view, one host request per element.
template <NumericElement T>
void FillNumbers(Json& array, const NumericWaveView& view, int32_t significance) {
  const ElementsInPlace<T> elements = view.ExactElementsInPlace<T>();
  // A rounding can fail half way; the elements before it then stay appended, so that case
  // goes element by element.
  const bool canFail = std::is_floating_point_v<T> && significance != NoSignificance;
  if (elements && !canFail) return FillInPlace<T>(array, view, elements);
  FillAll(array, view, [&](Json::array_t& into, int64_t point, const ElementIndex&) {
    const T value = elements ? elements.Load(point) : view.GetAt<T>(point);
    into.push_back(JsonOfElement(value, significance));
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
      [&] { FillInnermost(array, view, [](const Innermost&) {}); });
}

}  // namespace zep
