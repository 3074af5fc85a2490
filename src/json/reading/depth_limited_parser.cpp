#include "json/reading/depth_limited_parser.h"

#include <string>

#include "abi/orvan_exception.h"
#include "json/reading/front_end.h"

namespace zep {
namespace {

struct NestingTooDeep {
  std::size_t position;
};

// Keeps nothing of the text: what the library's parser runs with when it only words why a
// text is refused, so that a refused text is not built a second time.
class NothingKept {
 public:
  bool null() { return true; }
  bool boolean(bool) { return true; }
  bool number_integer(Json::number_integer_t) { return true; }
  bool number_unsigned(Json::number_unsigned_t) { return true; }
  bool number_float(Json::number_float_t, const Json::string_t&) { return true; }
  bool string(Json::string_t&) { return true; }
  bool binary(Json::binary_t&) { return true; }
  bool key(Json::string_t&) { return true; }
  bool start_object(std::size_t) { return true; }
  bool end_object() { return true; }
  bool start_array(std::size_t) { return true; }
  bool end_array() { return true; }
  template <class Exception>
  bool parse_error(std::size_t, const std::string&, const Exception& error) {
    throw error;
  }
};

// A handler of the library's parser (its DOM builder, or NothingKept) with a depth count in
// front of it.
template <class Handler>
class DepthLimited {
 public:
  template <class... Arguments>
  explicit DepthLimited(Arguments&&... arguments)
      : handler_(std::forward<Arguments>(arguments)...) {}

  bool null() { return handler_.null(); }
  bool boolean(bool value) { return handler_.boolean(value); }
  bool number_integer(Json::number_integer_t value) { return handler_.number_integer(value); }
  bool number_unsigned(Json::number_unsigned_t value) { return handler_.number_unsigned(value); }
  bool number_float(Json::number_float_t value, const Json::string_t& text) {
    return handler_.number_float(value, text);
  }
  bool string(Json::string_t& value) { return handler_.string(value); }
  bool binary(Json::binary_t& value) { return handler_.binary(value); }
  bool key(Json::string_t& value) { return handler_.key(value); }

  std::size_t DeepestLevel() const { return deepest_; }

  bool start_object(std::size_t elements) {
    Enter();
    return handler_.start_object(elements);
  }
  bool end_object() {
    --depth_;
    return handler_.end_object();
  }
  bool start_array(std::size_t elements) {
    Enter();
    return handler_.start_array(elements);
  }
  bool end_array() {
    --depth_;
    return handler_.end_array();
  }

  template <class Exception>
  bool parse_error(std::size_t position, const std::string& token, const Exception& error) {
    return handler_.parse_error(position, token, error);
  }

 private:
  void Enter() {
    if (++depth_ > kMaxNestingDepth) throw NestingTooDeep{depth_};
    if (depth_ > deepest_) deepest_ = depth_;
  }

  Handler handler_;
  std::size_t depth_ = 0;
  std::size_t deepest_ = 0;
};

// Runs the library's strict parser over `text` into `handler`, raising its refusals as 10009.
template <class Handler>
void RunLibraryParser(std::string_view text, Handler& handler) {
  using Adapter = nlohmann::detail::iterator_input_adapter<const char*>;
  try {
    nlohmann::detail::parser<Json, Adapter>(Adapter(text.data(), text.data() + text.size()),
                                            nullptr, /*allow_exceptions_=*/true,
                                            /*skip_comments=*/false)
        .sax_parse(&handler, /*strict=*/true);
  } catch (const Json::parse_error& e) {
    Raise(ERR_PARSE_FAILED, "Parsing string to json failed: {}", e.what());
  } catch (const NestingTooDeep&) {
    Raise(ERR_PARSE_FAILED,
          "Parsing string to json failed: the text nests arrays and objects deeper than {} "
          "levels, the most a document may hold.",
          kMaxNestingDepth);
  }
}

// The library's verdict on `text` without building anything: raises as ParseWithLibrary
// would, and returns when the library would take the text.
void CheckWithLibrary(std::string_view text) {
  DepthLimited<NothingKept> nothing;
  RunLibraryParser(text, nothing);
}

}  // namespace

ParsedDocument ParseWithLibrary(std::string_view text) {
  Json result;
  DepthLimited<nlohmann::detail::json_sax_dom_parser<Json>> builder(result, true);
  RunLibraryParser(text, builder);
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
    CheckWithLibrary(marked);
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
  // The front end refuses what the library refuses, so the library's pass only words why;
  // should the library take the text after all, its document is the one to keep.
  CheckWithLibrary(text);
  if (const std::size_t zeroAt = text.find('\0'); zeroAt != std::string_view::npos) {
    RaiseForZeroByte(text, zeroAt);
  }
  return ParseWithLibrary(text);
}

}  // namespace zep
