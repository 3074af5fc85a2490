#include "json/writing/dumped_text.h"

#include <algorithm>
#include <new>

namespace zep {

namespace {

// The first room a fresh buffer gets: small documents then need no second allocation.
constexpr std::size_t kFirstCapacity = 4096;

}  // namespace

void DumpedText::Grow(std::size_t needed) {
  const std::size_t capacity = std::max({needed, capacity_ * 2, kFirstCapacity});
  void* grown = std::realloc(data_.get(), capacity);
  if (grown == nullptr) throw std::bad_alloc();
  static_cast<void>(data_.release());
  data_.reset(static_cast<char*>(grown));
  capacity_ = capacity;
}

void DumpedText::Terminate() {
  Append(1, [](char* out) {
    *out = '\0';
    return std::size_t{0};  // the zero is past the text, not part of it
  });
}

void DumpedText::KeepAtMost(std::size_t bytes) {
  size_ = 0;
  if (capacity_ <= bytes) return;
  data_.reset();
  capacity_ = 0;
}

}  // namespace zep
