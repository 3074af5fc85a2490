#include "json/depth_limited_parser.h"

#include <string>

#include "abi/orvan_exception.h"
#include "json/front_end.h"

namespace zep {
namespace {

struct NestingTooDeep {
  std::size_t position;
};

// The library's DOM builder, with a depth count in front of it.
class DepthLimitedBuilder {
 public:
  explicit DepthLimitedBuilder(Json& result) : builder_(result, true) {}

  bool null() { return builder_.null(); }
  bool boolean(bool value) { return builder_.boolean(value); }
  bool number_integer(Json::number_integer_t value) { return builder_.number_integer(value); }
  bool number_unsigned(Json::number_unsigned_t value) { return builder_.number_unsigned(value); }
  bool number_float(Json::number_float_t value, const Json::string_t& text) {
    return builder_.number_float(value, text);
  }
  bool string(Json::string_t& value) { return builder_.string(value); }
  bool binary(Json::binary_t& value) { return builder_.binary(value); }
  bool key(Json::string_t& value) { return builder_.key(value); }

  std::size_t DeepestLevel() const { return deepest_; }

  bool start_object(std::size_t elements) {
    Enter();
    return builder_.start_object(elements);
  }
  bool end_object() {
    --depth_;
    return builder_.end_object();
  }
  bool start_array(std::size_t elements) {
    Enter();
    return builder_.start_array(elements);
  }
  bool end_array() {
    --depth_;
    return builder_.end_array();
  }

  template <class Exception>
  bool parse_error(std::size_t position, const std::string& token, const Exception& error) {
    return builder_.parse_error(position, token, error);
  }

 private:
  void Enter() {
    if (++depth_ > kMaxNestingDepth) throw NestingTooDeep{depth_};
    if (depth_ > deepest_) deepest_ = depth_;
  }

  nlohmann::detail::json_sax_dom_parser<Json> builder_;
  std::size_t depth_ = 0;
  std::size_t deepest_ = 0;
};

}  // namespace

ParsedDocument ParseWithLibrary(std::string_view text) {
  Json result;
  DepthLimitedBuilder builder(result);
  try {
    Json::sax_parse(text.begin(), text.end(), &builder, nlohmann::detail::input_format_t::json,
                    /*strict=*/true, /*ignore_comments=*/false);
  } catch (const Json::parse_error& e) {
    Raise(ERR_PARSE_FAILED, "Parsing string to json failed: {}", e.what());
  } catch (const NestingTooDeep&) {
    Raise(ERR_PARSE_FAILED,
          "Parsing string to json failed: the text nests arrays and objects deeper than {} "
          "levels, the most a document may hold.",
          kMaxNestingDepth);
  }
  return {std::move(result), builder.DeepestLevel()};
}

namespace {

// The library's lexer takes a zero byte for the end of the text, so it accepts a value
// followed by a zero byte and silently drops the rest. Every byte of the text counts, and a
// zero byte is no white space: the text is refused with the library's words for an
// unexpected character at that place, naming its line and column.
[[noreturn]] void RaiseForZeroByte(std::string_view text, std::size_t zeroAt) {
  // The library shows a control character as <U+XXXX>; any other control character stands
  // in for the zero byte (the valid text before it holds none), then the name is mended.
  std::string marked(text);
  marked[zeroAt] = '\x01';
  try {
    ParseWithLibrary(marked);
  } catch (const OrvanException& e) {
    std::string message = e.what();
    const std::size_t mark = message.rfind("<U+0001>");
    if (mark != std::string::npos) message.replace(mark, 8, "<U+0000>");
    Raise(ERR_PARSE_FAILED, "{}", message);
  }
  Raise(ERR_ASSERTION, "ZEP Bug: a zero byte in the text was accepted.");
}

}  // namespace

ParsedDocument ParseDocument(std::string_view text) {
  if (std::optional<ParsedDocument> read = ReadJsonText(text)) return std::move(*read);
  ParsedDocument parsed = ParseWithLibrary(text);
  if (const std::size_t zeroAt = text.find('\0'); zeroAt != std::string_view::npos) {
    RaiseForZeroByte(text, zeroAt);
  }
  return parsed;
}

}  // namespace zep
