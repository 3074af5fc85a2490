/*
 * Tries the module's writer first and, when it gives up part way, starts again with the library's
 * serialiser in the same buffer, then ends the text with a zero.
 */
#include "json/writing/text_output.h"

#include <cstddef>
#include <memory>

#include "json/writing/text_writer.h"

namespace zep {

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
  // Indent 0 still breaks lines, without spaces; only a negative one gives compact text.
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
    // The writer may have stopped inside a container, leaving "[1," for example, which the
    // library's text would otherwise follow.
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
