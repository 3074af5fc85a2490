#include "json/text_output.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "json/text_writer.h"

namespace zep {

void DumpedText::Grow(std::size_t needed) {
  const std::size_t capacity = std::max(needed, capacity_ * 2);
  void* grown = std::realloc(data_.get(), capacity);
  if (grown == nullptr) throw std::bad_alloc();
  static_cast<void>(data_.release());
  data_.reset(static_cast<char*>(grown));
  capacity_ = capacity;
}

// The library's serialiser writing into a dump's buffer, for the kinds only it writes.
class DumpSink final : public nlohmann::detail::output_adapter_protocol<char> {
 public:
  explicit DumpSink(DumpedText& text) : text_(text) {}

  void write_character(char c) override {
    if (text_.size_ == text_.capacity_) text_.Grow(text_.size_ + 1);
    text_.data_.get()[text_.size_++] = c;
  }

  void write_characters(const char* s, std::size_t length) override {
    if (text_.capacity_ - text_.size_ < length) text_.Grow(text_.size_ + length);
    std::memcpy(text_.data_.get() + text_.size_, s, length);
    text_.size_ += length;
  }

 private:
  DumpedText& text_;
};

namespace {

constexpr std::size_t kFirstCapacity = 4096;

void LibraryDump(const Json& value, int indent, DumpedText& text) {
  auto sink = std::make_shared<DumpSink>(text);
  nlohmann::detail::serializer<Json> serializer(sink, ' ', Json::error_handler_t::strict);
  if (indent >= 0) {
    serializer.dump(value, true, false, static_cast<unsigned int>(indent));
  } else {
    serializer.dump(value, false, false, 0);
  }
}

}  // namespace

DumpedText DumpJson(const Json& value, int indent) {
  DumpedText text;
  text.Grow(kFirstCapacity);
  if (!WriteJsonText(value, indent, text)) {
    text.size_ = 0;
    LibraryDump(value, indent, text);
  }
  if (text.size_ == text.capacity_) text.Grow(text.size_ + 1);
  text.data_.get()[text.size_] = '\0';
  return text;
}

}  // namespace zep
