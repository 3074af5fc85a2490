#include "convert/json_to_wave.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <fmt/format.h>

#include "abi/orvan_exception.h"
#include "convert/numbers.h"
#include "waves/element_types.h"
#include "waves/wave_contents.h"

namespace zep {
namespace {

template <NumericElement T>
T SubstituteValue() {
  if constexpr (std::is_floating_point_v<T>) {
    return std::numeric_limits<T>::quiet_NaN();
  } else {
    return T{0};
  }
}

std::string RefusalWarning(int32_t code, const Json& value, const ElementIndex& index) {
  switch (code) {
    case SignedToUnsignedRefusal: {
      std::string text = fmt::format(
          "Warning: Attempt to convert signed integer to unsigned integer at array position "
          "[{}, {}, {}, {}], put 0 instead in wave.",
          index[0], index[1], index[2], index[3]);
      if (value.is_number()) text += fmt::format(" Found: {}\n", value.get<int64_t>());
      return text;
    }
    case FloatToIntegerRefusal:
      return fmt::format(
          "Warning: Attempt to read floating point value to integer at array position "
          "[{}, {}, {}, {}], put 0 instead in wave. Found: {}\n",
          index[0], index[1], index[2], index[3], value.get<double>());
    default: {
      std::string text = fmt::format(
          "Warning: Can not convert {} to number at array position [{}, {}, {}, {}], put NaN "
          "instead in wave.",
          value.type_name(), index[0], index[1], index[2], index[3]);
      if (value.is_string()) {
        text += " Found string: ";
        text += value.get_ref<const Json::string_t&>();
      }
      return text;
    }
  }
}

// The leaves that convert without a refusal and without reading text, converted here as
// JsonToNumber converts them (the same value, bit for bit); false for every other leaf,
// which takes the general conversion with its warning.
template <NumericElement T>
bool ConvertsDirectly(const Json& leaf, T& out) {
  switch (leaf.type()) {
    case JsonKind::number_float:
      if constexpr (std::is_floating_point_v<T>) {
        out = static_cast<T>(*leaf.get_ptr<const Json::number_float_t*>());
        return true;
      } else {
        return false;
      }
    case JsonKind::number_integer:
      if constexpr (std::is_unsigned_v<T>) {
        return false;
      } else {
        out = static_cast<T>(*leaf.get_ptr<const Json::number_integer_t*>());
        return true;
      }
    case JsonKind::number_unsigned:
      out = static_cast<T>(*leaf.get_ptr<const Json::number_unsigned_t*>());
      return true;
    case JsonKind::null:
      out = SubstituteValue<T>();
      return true;
    case JsonKind::boolean:
      out = *leaf.get_ptr<const Json::boolean_t*>() ? T{1} : T{0};
      return true;
    default:
      return false;
  }
}

template <NumericElement T>
T ConvertLeaf(const Json& leaf, const ElementIndex& index, ConversionWarnings* warnings) {
  T value;
  if (ConvertsDirectly(leaf, value)) return value;
  return JsonToWaveElement<T>(leaf, index, warnings);
}

[[noreturn]] void RefuseDepth() {
  Raise(ERR_INVALID_TYPE, "Array has more dimensions than Orvan Pro supports");
}

// The depth-first walk shared by every element type: `writeLeaf(leaf, index)` is called for
// each value that is not an array, with `index` holding its position. Each array counts its
// own index up as it goes and puts it back to 0 when it is done. The depth is bounded by the
// index vector, so the recursion is too.
template <typename WriteLeaf>
void WalkArray(const Json& array, std::size_t level, ElementIndex& index, WriteLeaf& writeLeaf) {
  if (level == index.size()) RefuseDepth();
  for (const Json& element : array.get_ref<const Json::array_t&>()) {
    if (element.is_array()) {
      WalkArray(element, level + 1, index, writeLeaf);
    } else {
      writeLeaf(element, index);
    }
    ++index[level];
  }
  index[level] = 0;
}

template <typename WriteLeaf>
void WalkElement(const Json& element, std::size_t level, ElementIndex& index,
                 WriteLeaf& writeLeaf) {
  if (element.is_array()) {
    WalkArray(element, level, index, writeLeaf);
  } else {
    writeLeaf(element, index);
  }
}

// The walk for a wave whose elements are T's in place: each leaf is one store at a point
// that follows from its array's, with the conversions and warnings of the general walk. An
// element outside the wave's shape takes the general walk, whose writer refuses its leaves
// as a single write would.
template <NumericElement T>
class InPlaceFill {
 public:
  InPlaceFill(const NumericWaveView& view, char* elements, ElementIndex& index,
              ConversionWarnings* warnings)
      : view_(view),
        elements_(elements),
        index_(index),
        warnings_(warnings),
        dimensions_(static_cast<std::size_t>(std::min(view.DimensionCount(), kMaxWaveDimensions))) {
    int64_t stride = 1;
    for (std::size_t d = 0; d < dimensions_; ++d) {
      strides_[d] = stride;
      stride *= view.Sizes()[d];
    }
  }

  void Array(const Json::array_t& array, std::size_t level, int64_t base) {
    if (level == index_.size()) RefuseDepth();
    const bool inShape = level < dimensions_;
    const int64_t size = inShape ? view_.Sizes()[level] : 0;
    const int64_t stride = inShape ? strides_[level] : 0;
    for (const Json& element : array) {
      const int64_t at = index_[level];
      if (inShape && (at < 0 || at >= size)) {
        OutsideTheShape(element, level + 1);
      } else if (element.is_array()) {
        Array(element.get_ref<const Json::array_t&>(), level + 1, base + at * stride);
      } else {
        const T value = ConvertLeaf<T>(element, index_, warnings_);
        std::memcpy(elements_ + (base + at * stride) * static_cast<int64_t>(sizeof(T)), &value,
                    sizeof value);
      }
      ++index_[level];
    }
    index_[level] = 0;
  }

 private:
  void OutsideTheShape(const Json& element, std::size_t level) {
    auto writeLeaf = [this](const Json& leaf, const ElementIndex& at) {
      view_.Set<T>(at, ConvertLeaf<T>(leaf, at, warnings_));
    };
    WalkElement(element, level, index_, writeLeaf);
  }

  const NumericWaveView& view_;
  char* const elements_;
  ElementIndex& index_;
  ConversionWarnings* const warnings_;
  const std::size_t dimensions_;
  std::array<int64_t, kMaxWaveDimensions> strides_{};
};

// The point of the leaves of an array at `level` whose enclosing indices are those of
// `index`, or -1 when one of them lies outside the shape.
int64_t BaseOf(const NumericWaveView& view, std::size_t level, const ElementIndex& index) {
  int64_t base = 0;
  int64_t stride = 1;
  for (std::size_t d = 0; d < level && d < static_cast<std::size_t>(kMaxWaveDimensions) &&
                          static_cast<int32_t>(d) < view.DimensionCount();
       ++d) {
    if (index[d] < 0 || index[d] >= view.Sizes()[d]) return -1;
    base += index[d] * stride;
    stride *= view.Sizes()[d];
  }
  return base;
}

template <NumericElement T>
void FillNumeric(const Json& value, const NumericWaveView& view, std::size_t level,
                 ElementIndex& index, ConversionWarnings* warnings) {
  char* const elements = view.ExactElementsInPlace<T>();
  const int64_t base = elements != nullptr ? BaseOf(view, level, index) : -1;
  if (value.is_array() && base >= 0) {
    InPlaceFill<T>(view, elements, index, warnings)
        .Array(value.get_ref<const Json::array_t&>(), level, base);
    return;
  }
  auto writeLeaf = [&view, warnings](const Json& leaf, const ElementIndex& at) {
    view.Set<T>(at, ConvertLeaf<T>(leaf, at, warnings));
  };
  WalkElement(value, level, index, writeLeaf);
}

// The text a leaf gives a text element: a null is empty, a string its bytes before the
// first zero byte (all that an element written alone keeps); anything else is refused with
// the library's own complaint about the kind it found.
std::string_view LeafText(const Json& leaf) {
  if (leaf.is_null()) return {};
  if (!leaf.is_string()) {
    try {
      static_cast<void>(leaf.get<std::string>());
    } catch (const Json::type_error& e) {
      Raise(ERR_CONVERSION, "Can not convert requested value to string: {}", e);
    }
  }
  const std::string_view text = leaf.get_ref<const Json::string_t&>();
  return text.substr(0, text.find('\0'));
}

// The host's refusal is reported as a refused element write would be, since the one request
// stands for all of them.
void HandOverTexts(WaveHandle wave, std::span<const std::string_view> texts) {
  try {
    SetTextWaveFromList(wave, texts);
  } catch (const OrvanException& e) {
    if (!e.Message().empty()) throw;
    Raise(e.Code(), "Error writing values to text wave");
  }
}

// A text wave is assembled in full and handed over with one request. The strings are views
// into the document, which the store's lock keeps alive until the request is done.
void FillText(const Json& value, const NumericWaveView& view, std::size_t level,
              ElementIndex& index) {
  const int32_t dimensions = std::min(view.DimensionCount(), kMaxWaveDimensions);
  const DimensionSizes& sizes = view.Sizes();
  std::vector<std::string_view> texts(static_cast<std::size_t>(view.PointCount()));
  auto writeLeaf = [&](const Json& leaf, const ElementIndex& at) {
    int64_t point = 0;
    int64_t stride = 1;
    for (int32_t d = 0; d < dimensions; ++d) {
      if (at[d] < 0 || at[d] >= sizes[d]) {
        Raise(host_error::kIndexOutOfRange, "Error writing values to text wave");
      }
      point += at[d] * stride;
      stride *= sizes[d];
    }
    texts[static_cast<std::size_t>(point)] = LeafText(leaf);
  };
  try {
    WalkElement(value, level, index, writeLeaf);
  } catch (const OrvanException&) {
    // What was written before the failure stays written.
    HandOverTexts(view.Wave(), texts);
    throw;
  }
  HandOverTexts(view.Wave(), texts);
}

}  // namespace

namespace {

// MaxArraySize's walk, which also counts, when `leaves` is given, the values that are not
// arrays at each level.
void MeasureLevels(const Json& value, std::size_t level, ArraySizeList& sizes,
                   std::vector<uint64_t>* leaves) {
  if (!value.is_array()) return;
  // The arrays entered and not yet left, each with the next element to look at; the one at
  // position k lies at level + k.
  struct Open {
    const Json::array_t* elements;
    std::size_t next;
  };
  std::vector<Open> open;
  auto enter = [&](const Json& array, std::size_t at) {
    if (at == sizes.size()) sizes.push_back(0);
    sizes[at] = std::max<uint64_t>(sizes[at], array.size());
    open.push_back({&array.get_ref<const Json::array_t&>(), 0});
  };
  enter(value, level);
  while (!open.empty()) {
    Open& top = open.back();
    const Json::array_t& elements = *top.elements;
    const std::size_t at = level + open.size();
    // The run of leaves up to the next array, counted in one go.
    std::size_t next = top.next;
    while (next < elements.size() && !elements[next].is_array()) ++next;
    if (leaves != nullptr && next != top.next) {
      if (leaves->size() <= at) leaves->resize(at + 1, 0);
      (*leaves)[at] += next - top.next;
    }
    if (next == elements.size()) {
      open.pop_back();
      continue;
    }
    top.next = next + 1;
    enter(elements[next], at);
  }
}

}  // namespace

void MaxArraySize(const Json& value, std::size_t level, ArraySizeList& sizes) {
  MeasureLevels(value, level, sizes, nullptr);
}

ArrayShape MeasureArray(const Json& value) {
  ArrayShape shape;
  std::vector<uint64_t> leaves;
  MeasureLevels(value, 0, shape.sizes, &leaves);
  const std::size_t deepest = shape.sizes.size();
  for (std::size_t at = 0; at < leaves.size(); ++at) {
    if (at == deepest) {
      shape.deepestLeaves = leaves[at];
    } else if (leaves[at] != 0) {
      shape.leavesOnlyInDeepest = false;
    }
  }
  return shape;
}

template <NumericElement T>
T JsonToWaveElement(const Json& value, const ElementIndex& index, ConversionWarnings* warnings) {
  try {
    return JsonToNumber<T>(value);
  } catch (const OrvanException& e) {
    if (warnings != nullptr) warnings->push_back(RefusalWarning(e.Code(), value, index));
    return SubstituteValue<T>();
  }
}

void FillWaveFromArray(const Json& value, const NumericWaveView& view, std::size_t level,
                       ElementIndex& index, ConversionWarnings* warnings) {
  const WaveTypeCode type = view.Type();
  if (type == wave_type::kText) return FillText(value, view, level, index);
  VisitNumericType(
      type,
      [&](auto tag) {
        FillNumeric<typename decltype(tag)::Type>(value, view, level, index, warnings);
      },
      [type] {
        Raise(ERR_INVALID_TYPE, "ZEP Bug: Wave type {} can not be filled from a JSON array.", type);
      });
  if (level > 0) ++index[level - 1];
}

#define ZEP_INSTANTIATE_ELEMENT_CONVERSION(T) \
  template T JsonToWaveElement<T>(const Json&, const ElementIndex&, ConversionWarnings*)

ZEP_INSTANTIATE_ELEMENT_CONVERSION(float);
ZEP_INSTANTIATE_ELEMENT_CONVERSION(double);
ZEP_INSTANTIATE_ELEMENT_CONVERSION(int8_t);
ZEP_INSTANTIATE_ELEMENT_CONVERSION(int16_t);
ZEP_INSTANTIATE_ELEMENT_CONVERSION(int32_t);
ZEP_INSTANTIATE_ELEMENT_CONVERSION(int64_t);
ZEP_INSTANTIATE_ELEMENT_CONVERSION(uint8_t);
ZEP_INSTANTIATE_ELEMENT_CONVERSION(uint16_t);
ZEP_INSTANTIATE_ELEMENT_CONVERSION(uint32_t);
ZEP_INSTANTIATE_ELEMENT_CONVERSION(uint64_t);

#undef ZEP_INSTANTIATE_ELEMENT_CONVERSION

}  // namespace zep
