// Elements read and written where the host stores them, in a wave's data region: element k of
// a region of T's is the sizeof(T) bytes at k * sizeof(T). Each access copies the bytes, so
// the region needs no alignment. Internal to the wave access code and the wave view; callers
// outside it reach these through NumericWaveView.
#pragma once

#include <cstdint>
#include <cstring>

#include "waves/element_types.h"

namespace zep {

// Element `position` of a region of T's: for a real wave the point, for a complex one 2 * point
// (real part) and 2 * point + 1 (imaginary part).
template <typename T>
T LoadElement(const char* data, int64_t position) {
  T value;
  std::memcpy(&value, data + position * static_cast<int64_t>(sizeof(T)), sizeof value);
  return value;
}

template <typename T>
void StoreElement(char* data, int64_t position, T value) {
  std::memcpy(data + position * static_cast<int64_t>(sizeof(T)), &value, sizeof value);
}

// The points of a real wave whose elements are exactly T's, in place; empty (false) when the
// wave is of another type or its record is not of the known layout. Loads and stores make no
// check: the caller keeps points inside the wave's shape.
template <NumericElement T>
class ElementsInPlace {
 public:
  ElementsInPlace() = default;
  explicit ElementsInPlace(char* data) : data_(data) {}

  explicit operator bool() const noexcept { return data_ != nullptr; }

  T Load(int64_t point) const { return LoadElement<T>(data_, point); }
  void Store(int64_t point, T value) const { StoreElement<T>(data_, point, value); }

 private:
  char* data_ = nullptr;
};

}  // namespace zep
