#include "convert/json_to_wave.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <fmt/format.h>

#include "abi/orvan_exception.h"
#include "bridge/outputs.h"
#include "convert/numbers.h"
#include "waves/numeric_wave_view.h"
#include "waves/wave_contents.h"
#include "waves/wave_queries.h"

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
        text += value.get_ref<const std::string&>();
      }
      return text;
    }
  }
}

// The depth-first walk shared by every element type: `writeLeaf(leaf, index)` is called for
// each value that is not an array, with `index` holding its position. Each array counts its
// own index up as it goes and puts it back to 0 when it is done.
template <typename WriteLeaf>
void WalkArray(const Json& array, std::size_t level, ElementIndex& index, WriteLeaf& writeLeaf) {
  if (level == index.size()) {
    Raise(ERR_INVALID_TYPE, "Array has more dimensions than Orvan Pro supports");
  }
  for (const Json& element : array) {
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
void Walk(const Json& value, std::size_t level, ElementIndex& index, WriteLeaf& writeLeaf) {
  if (value.is_array()) {
    WalkArray(value, level, index, writeLeaf);
  } else {
    writeLeaf(value, index);
  }
  if (level > 0) ++index[level - 1];
}

template <NumericElement T>
void FillNumeric(bool quiet, const Json& value, WaveHandle wave, std::size_t level,
                 ElementIndex& index) {
  const NumericWaveView view(wave);
  char* const elements = view.ExactElementsInPlace<T>();
  if (elements == nullptr) {
    auto writeLeaf = [&view, quiet](const Json& leaf, const ElementIndex& at) {
      view.Set<T>(at, JsonToWaveElement<T>(leaf, at, quiet));
    };
    Walk(value, level, index, writeLeaf);
    return;
  }
  // The elements are T's in place: each leaf is one store, as the view's writer would make
  // it. An index outside the wave is left to the writer to refuse.
  const int32_t dimensions = std::min(view.DimensionCount(), kMaxWaveDimensions);
  const DimensionSizes& sizes = view.Sizes();
  auto writeLeaf = [&](const Json& leaf, const ElementIndex& at) {
    const T converted = JsonToWaveElement<T>(leaf, at, quiet);
    int64_t point = 0;
    int64_t stride = 1;
    for (int32_t d = 0; d < dimensions; ++d) {
      if (at[d] < 0 || at[d] >= sizes[d]) return view.Set<T>(at, converted);
      point += at[d] * stride;
      stride *= sizes[d];
    }
    std::memcpy(elements + point * static_cast<int64_t>(sizeof(T)), &converted, sizeof converted);
  };
  Walk(value, level, index, writeLeaf);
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
  const std::string_view text = leaf.get_ref<const std::string&>();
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
void FillText(const Json& value, WaveHandle wave, std::size_t level, ElementIndex& index) {
  const WaveDimensions dimensions = GetWaveDimensions(wave);
  int64_t points = dimensions.count > 0 ? 1 : 0;
  for (int32_t d = 0; d < dimensions.count && d < kMaxWaveDimensions; ++d) {
    points *= dimensions.sizes[d];
  }
  std::vector<std::string_view> texts(static_cast<std::size_t>(points));
  auto writeLeaf = [&](const Json& leaf, const ElementIndex& at) {
    int64_t point = 0;
    int64_t stride = 1;
    for (int32_t d = 0; d < dimensions.count && d < kMaxWaveDimensions; ++d) {
      if (at[d] < 0 || at[d] >= dimensions.sizes[d]) {
        Raise(host_error::kIndexOutOfRange, "Error writing values to text wave");
      }
      point += at[d] * stride;
      stride *= dimensions.sizes[d];
    }
    texts[static_cast<std::size_t>(point)] = LeafText(leaf);
  };
  try {
    Walk(value, level, index, writeLeaf);
  } catch (const OrvanException&) {
    // What was written before the failure stays written.
    HandOverTexts(wave, texts);
    throw;
  }
  HandOverTexts(wave, texts);
}

}  // namespace

void MaxArraySize(const Json& value, std::size_t level, ArraySizeList& sizes) {
  if (!value.is_array()) return;
  if (level == sizes.size()) sizes.push_back(0);
  sizes[level] = std::max<uint64_t>(sizes[level], value.size());
  for (const Json& element : value) {
    if (element.is_array()) MaxArraySize(element, level + 1, sizes);
  }
}

template <NumericElement T>
T JsonToWaveElement(const Json& value, const ElementIndex& index, bool quiet) {
  try {
    return JsonToNumber<T>(value);
  } catch (const OrvanException& e) {
    if (!quiet) PrintNotice(RefusalWarning(e.Code(), value, index), kNoticeError);
    return SubstituteValue<T>();
  }
}

void FillWaveFromArray(bool quiet, const Json& value, WaveHandle wave, std::size_t level,
                       ElementIndex& index) {
  if (wave == nullptr) Raise(host_error::kNoWave);
  const WaveTypeCode type = WaveTypeOf(wave);
  switch (type) {
    case wave_type::kText:
      return FillText(value, wave, level, index);
    case wave_type::kFloat32:
      return FillNumeric<float>(quiet, value, wave, level, index);
    case wave_type::kFloat64:
      return FillNumeric<double>(quiet, value, wave, level, index);
    case wave_type::kInt8:
      return FillNumeric<int8_t>(quiet, value, wave, level, index);
    case wave_type::kInt16:
      return FillNumeric<int16_t>(quiet, value, wave, level, index);
    case wave_type::kInt32:
      return FillNumeric<int32_t>(quiet, value, wave, level, index);
    case wave_type::kUInt8:
      return FillNumeric<uint8_t>(quiet, value, wave, level, index);
    case wave_type::kUInt16:
      return FillNumeric<uint16_t>(quiet, value, wave, level, index);
    case wave_type::kUInt32:
      return FillNumeric<uint32_t>(quiet, value, wave, level, index);
    case wave_type::kInt64:
      return FillNumeric<int64_t>(quiet, value, wave, level, index);
    case wave_type::kUInt64:
      return FillNumeric<uint64_t>(quiet, value, wave, level, index);
    default:
      Raise(ERR_INVALID_TYPE, "ZEP Bug: Wave type {} can not be filled from a JSON array.", type);
  }
}

template float JsonToWaveElement<float>(const Json&, const ElementIndex&, bool);
template double JsonToWaveElement<double>(const Json&, const ElementIndex&, bool);
template int8_t JsonToWaveElement<int8_t>(const Json&, const ElementIndex&, bool);
template int16_t JsonToWaveElement<int16_t>(const Json&, const ElementIndex&, bool);
template int32_t JsonToWaveElement<int32_t>(const Json&, const ElementIndex&, bool);
template int64_t JsonToWaveElement<int64_t>(const Json&, const ElementIndex&, bool);
template uint8_t JsonToWaveElement<uint8_t>(const Json&, const ElementIndex&, bool);
template uint16_t JsonToWaveElement<uint16_t>(const Json&, const ElementIndex&, bool);
template uint32_t JsonToWaveElement<uint32_t>(const Json&, const ElementIndex&, bool);
template uint64_t JsonToWaveElement<uint64_t>(const Json&, const ElementIndex&, bool);

}  // namespace zep
