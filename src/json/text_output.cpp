#include "json/text_output.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace zep {

// The serialiser's output for one dump. It grows the buffer with realloc, which moves a
// large block by remapping its pages instead of copying them; a string would copy the whole
// text at every doubling and touch twice its size in fresh pages.
class DumpSink final : public nlohmann::detail::output_adapter_protocol<char> {
 public:
  explicit DumpSink(DumpedText& text) : text_(text) { Reserve(kFirstCapacity); }

  void write_character(char c) override {
    if (text_.size_ == text_.capacity_) Reserve(text_.size_ + 1);
    text_.data_.get()[text_.size_++] = c;
  }

  void write_characters(const char* s, std::size_t length) override {
    if (text_.capacity_ - text_.size_ < length) Reserve(text_.size_ + length);
    std::memcpy(text_.data_.get() + text_.size_, s, length);
    text_.size_ += length;
  }

  void Terminate() {
    write_character('\0');
    --text_.size_;
  }

 private:
  static constexpr std::size_t kFirstCapacity = 4096;

  void Reserve(std::size_t needed) {
    const std::size_t capacity = std::max(needed, text_.capacity_ * 2);
    void* grown = std::realloc(text_.data_.get(), capacity);
    if (grown == nullptr) throw std::bad_alloc();
    static_cast<void>(text_.data_.release());
    text_.data_.reset(static_cast<char*>(grown));
    text_.capacity_ = capacity;
  }

  DumpedText& text_;
};

DumpedText DumpJson(const Json& value, int indent) {
  DumpedText text;
  auto sink = std::make_shared<DumpSink>(text);
  nlohmann::detail::serializer<Json> serializer(sink, ' ', Json::error_handler_t::strict);
  if (indent >= 0) {
    serializer.dump(value, true, false, static_cast<unsigned int>(indent));
  } else {
    serializer.dump(value, false, false, 0);
  }
  sink->Terminate();
  return text;
}

}  // namespace zep
