// A dump's text: one buffer that grows in place where the allocator can, so that a large dump
// is written once and never copied on the way to the host, and that can be kept from one dump
// to the next, so that a dump writes into pages already touched instead of faulting in a
// fresh buffer every time.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

namespace zep {

// Invariant: the buffer holds `capacity_` bytes, of which the first `size_` are the text, and
// size_ <= capacity_; after DumpJson one more byte past the text is a zero. Every byte
// reaches the text through Append, the one place that checks for room.
class DumpedText {
 public:
  DumpedText() = default;
  // A buffer moved away leaves an empty one behind.
  DumpedText(DumpedText&& other) noexcept
      : data_(std::move(other.data_)),
        size_(std::exchange(other.size_, 0)),
        capacity_(std::exchange(other.capacity_, 0)) {}
  DumpedText& operator=(DumpedText&& other) noexcept {
    data_ = std::move(other.data_);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    return *this;
  }
  DumpedText(const DumpedText&) = delete;
  DumpedText& operator=(const DumpedText&) = delete;
  ~DumpedText() = default;

  // The text with a terminating zero byte (the dump escapes every zero byte in a string).
  const char* CString() const { return data_.get(); }
  std::string_view View() const { return {data_.get(), size_}; }
  std::size_t Size() const { return size_; }
  std::size_t Capacity() const { return capacity_; }

  // Appends what `write` puts at the pointer it is given, which has room for `most` bytes;
  // `write` returns the bytes it wrote, at most `most`.
  template <typename Write>
  void Append(std::size_t most, Write&& write) {
    if (capacity_ - size_ < most) Grow(size_ + most);
    size_ += write(data_.get() + size_);
  }
  void Append(char c) {
    Append(1, [c](char* out) {
      *out = c;
      return std::size_t{1};
    });
  }
  void Append(const char* s, std::size_t n) {
    Append(n, [s, n](char* out) {
      std::memcpy(out, s, n);
      return n;
    });
  }

  // Drops the text after its first `size` bytes (size <= Size()); the room stays.
  void Truncate(std::size_t size) { size_ = size; }
  // Ends the text with a zero byte past it, for CString.
  void Terminate();
  // Frees the buffer when it holds more than `bytes`, so that one very large dump does not
  // keep its room for ever; a smaller one is kept, its text dropped.
  void KeepAtMost(std::size_t bytes);

 private:
  // Room for at least `needed` bytes, at least doubling; realloc moves a large block by
  // remapping its pages instead of copying them, where a string would copy the whole text at
  // every doubling and touch twice its size in fresh pages.
  void Grow(std::size_t needed);
  struct Free {
    void operator()(char* p) const { std::free(p); }
  };
  std::unique_ptr<char, Free> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace zep
