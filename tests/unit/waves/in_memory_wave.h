// A wave record built in memory with the layout the module reads directly: type at 24,
// layout word at 34, sizes at 80, elements from 400. Lets the in-place paths run with no
// host at all.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "abi/host_abi.h"
#include "waves/wave_types.h"

namespace zep::testing {

inline int64_t ElementBytesOf(WaveTypeCode type) {
  switch (type & ~wave_type::kComplex) {
    case wave_type::kInt8:
    case wave_type::kUInt8:
      return 1;
    case wave_type::kInt16:
    case wave_type::kUInt16:
      return 2;
    case wave_type::kFloat32:
    case wave_type::kInt32:
    case wave_type::kUInt32:
      return 4;
    default:
      return 8;
  }
}

class InMemoryWave {
 public:
  // Data bytes start as 0xAB so that an element the module did not write is visible.
  InMemoryWave(WaveTypeCode type, std::initializer_list<int64_t> sizes, uint16_t layout = 1)
      : InMemoryWave(type, std::vector<int64_t>(sizes), layout) {}
  InMemoryWave(WaveTypeCode type, const std::vector<int64_t>& sizes, uint16_t layout = 1) {
    int64_t points = sizes.empty() ? 0 : 1;
    for (int64_t size : sizes) points *= size;
    const int64_t perPoint = ((type & wave_type::kComplex) != 0 ? 2 : 1) * ElementBytesOf(type);
    record_.assign(static_cast<size_t>(400 + points * perPoint + 8), std::byte{0xAB});
    std::memset(record_.data(), 0, 400);
    Put<int16_t>(24, static_cast<int16_t>(type));
    Put<uint16_t>(34, layout);
    int64_t d = 0;
    for (int64_t size : sizes) Put<int64_t>(80 + 8 * d++, size);
    pointer_ = record_.data();
  }

  WaveHandle Handle() { return &pointer_; }
  char* Record() { return reinterpret_cast<char*>(record_.data()); }
  char* Data() { return Record() + 400; }

  // Element `position` of the data region, counted in elements of T.
  template <typename T>
  T Element(int64_t position) const {
    T value;
    std::memcpy(&value, record_.data() + 400 + position * static_cast<int64_t>(sizeof(T)),
                sizeof value);
    return value;
  }
  template <typename T>
  void SetElement(int64_t position, T value) {
    std::memcpy(record_.data() + 400 + position * static_cast<int64_t>(sizeof(T)), &value,
                sizeof value);
  }

 private:
  template <typename T>
  void Put(int64_t offset, T value) {
    std::memcpy(record_.data() + offset, &value, sizeof value);
  }

  std::vector<std::byte> record_;
  void* pointer_ = nullptr;
};

// An index vector from its leading entries.
inline ElementIndex At(std::initializer_list<int64_t> leading) {
  ElementIndex index{};
  int64_t d = 0;
  for (int64_t i : leading) index[static_cast<size_t>(d++)] = i;
  return index;
}

}  // namespace zep::testing
