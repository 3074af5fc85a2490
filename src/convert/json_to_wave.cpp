#include "convert/json_to_wave.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "abi/orvan_exception.h"
#include "waves/element_types.h"
#include "waves/wave_contents.h"
#include "waves/wave_shape.h"

namespace zep {
namespace {

[[noreturn]] void RefuseDepth() {
  Raise(ERR_INVALID_TYPE, "Array has more dimensions than Orvan Pro supports");
}

// The one walk of nested arrays that fills a wave, depth first in the order of the text. For
// each leaf, a value that is not an array, write(leaf, index, point) is called: `index` holds
// its position, `point` its point in the wave, or -1 when one of its indices lies outside the
// wave's shape (or the walk was started without a point). Each array counts its own index up
// as it goes and puts it back to 0 when it is done. The depth is bounded by the index
// vector, so the recursion is too.
template <typename WriteLeaf>
class FillWalk {
 public:
  FillWalk(const WaveShape& shape, ElementIndex& index, const WriteLeaf& write)
      : shape_(shape), index_(index), write_(write) {}

  // `value` at `level`, its arrays' elements from the point `base` on.
  void Value(const Json& value, std::size_t level, int64_t base) {
    if (value.is_array()) {
      Array(value.get_ref<const Json::array_t&>(), level, base);
    } else {
      write_(value, index_, -1);
    }
  }

 private:
  void Array(const Json::array_t& array, std::size_t level, int64_t base) {
    if (level == index_.size()) RefuseDepth();
    const WaveShape::DimensionStep step = shape_.StepAlong(static_cast<int32_t>(level));
    for (const Json& element : array) {
      const int64_t point = step.From(base, index_[level]);
      if (element.is_array()) {
        Array(element.get_ref<const Json::array_t&>(), level + 1, point);
      } else {
        write_(element, index_, point);
      }
      ++index_[level];
    }
    index_[level] = 0;
  }

  const WaveShape& shape_;
  ElementIndex& index_;
  const WriteLeaf& write_;
};

template <typename WriteLeaf>
void Walk(const Json& value, const WaveShape& shape, std::size_t level, ElementIndex& index,
          int64_t base, const WriteLeaf& write) {
  FillWalk<WriteLeaf>(shape, index, write).Value(value, level, base);
}

// A leaf inside the shape of a wave whose elements are T's in place is one store; every other
// leaf is written as a single write would write it, which refuses a position outside.
template <NumericElement T>
void FillNumeric(const Json& value, const NumericWaveView& view, std::size_t level,
                 ElementIndex& index, ConversionWarnings* warnings) {
  const ElementsInPlace<T> elements = view.ExactElementsInPlace<T>();
  auto write = [&view, elements, warnings](const Json& leaf, const ElementIndex& at,
                                           int64_t point) {
    const T converted = ConvertLeaf<T>(leaf, at, warnings);
    if (elements && point >= 0) {
      elements.Store(point, converted);
    } else {
      view.Set<T>(at, converted);
    }
  };
  const int64_t base =
      elements ? view.Shape().PointOfFirst(static_cast<int32_t>(level), index) : -1;
  Walk(value, view.Shape(), level, index, base, write);
}

// The text a leaf gives a text element: a null is empty, a string its bytes before the
// first zero byte (all that an element written alone keeps); anything else is refused with
// the library's own complaint about the kind it found.
std::string_view LeafText(const Json& leaf) {
  if (leaf.is_null()) return {};
  const std::string_view text = StringOf(leaf);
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
// into the document, which the document's lock keeps alive until the request is done.
void FillText(const Json& value, const NumericWaveView& view, std::size_t level,
              ElementIndex& index) {
  std::vector<std::string_view> texts(static_cast<std::size_t>(view.PointCount()));
  auto write = [&view, &texts](const Json& leaf, const ElementIndex& at, int64_t) {
    int64_t point = 0;
    if (view.PointOf(at, point) != 0) {
      Raise(host_error::kIndexOutOfRange, "Error writing values to text wave");
    }
    texts[static_cast<std::size_t>(point)] = LeafText(leaf);
  };
  try {
    Walk(value, view.Shape(), level, index, -1, write);
  } catch (const OrvanException&) {
    // What was written before the failure stays written.
    HandOverTexts(view.Wave(), texts);
    throw;
  }
  HandOverTexts(view.Wave(), texts);
}

}  // namespace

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

}  // namespace zep
