#include "json/text_output.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "json/text_writer.h"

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

namespace {

// The library's serialiser writing into a dump's buffer, for the kinds only it writes.
class DumpSink final : public nlohmann::detail::output_adapter_protocol<char> {
 public:
  explicit DumpSink(DumpedText& text) : text_(text) {}
  void write_character(char c) override { text_.Append(c); }
  void write_characters(const char* s, std::size_t length) override { text_.Append(s, length); }

 private:
  DumpedText& text_;
};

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

void DumpJson(const Json& value, int indent, DumpedText& text) {
  text.Truncate(0);
  if (!WriteJsonText(value, indent, text)) {
    text.Truncate(0);
    LibraryDump(value, indent, text);
  }
  text.Terminate();
}

DumpedText DumpJson(const Json& value, int indent) {
  DumpedText text;
  DumpJson(value, indent, text);
  return text;
}

}  // namespace zep
