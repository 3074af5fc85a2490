// JSON text as the library's serialiser writes it, into one buffer that grows in place where
// the allocator can, so that a large dump is written once and never copied on the way to the
// host.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "json/json.h"

namespace zep {

class DumpedText {
 public:
  // The text with a terminating zero byte (the dump escapes every zero byte in a string).
  const char* CString() const { return data_.get(); }
  std::string_view View() const { return {data_.get(), size_}; }

 private:
  friend class DumpSink;
  friend class TextWriter;
  friend DumpedText DumpJson(const Json& value, int indent);

  char* Data() { return data_.get(); }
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

// The library's dump(indent, ' ', false, strict) of `value`, byte for byte; the library's
// type_error for a string that is not UTF-8 passes through.
DumpedText DumpJson(const Json& value, int indent);

}  // namespace zep
