// Any bytes to the module's JSON front end and to the library's parser: both must refuse, or
// both accept with identical documents and the same depth of nesting in the text; the
// module's dump of what was read, and of the bytes as one string, is the library's. The library is
// held to the module's rules first: a text nested deeper than the module's limit and a text holding
// a zero byte (which the library takes for the end of the text) count as refused.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_host.h"
#include "json/front_end.h"
#include "json/same_tree.h"
#include "json/text_output.h"

namespace {

// The library's own document builder, measuring how deeply the text nests on the way: a
// repeated key may replace a deep value by a shallow one, so the document alone cannot tell.
class MeasuringBuilder {
 public:
  explicit MeasuringBuilder(zep::Json& result) : builder_(result, true) {}

  bool null() { return builder_.null(); }
  bool boolean(bool value) { return builder_.boolean(value); }
  bool number_integer(zep::Json::number_integer_t value) { return builder_.number_integer(value); }
  bool number_unsigned(zep::Json::number_unsigned_t value) {
    return builder_.number_unsigned(value);
  }
  bool number_float(zep::Json::number_float_t value, const zep::Json::string_t& text) {
    return builder_.number_float(value, text);
  }
  bool string(zep::Json::string_t& value) { return builder_.string(value); }
  bool binary(zep::Json::binary_t& value) { return builder_.binary(value); }
  bool key(zep::Json::string_t& value) { return builder_.key(value); }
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

  std::size_t DeepestLevel() const { return deepest_; }

 private:
  void Enter() { deepest_ = std::max(deepest_, ++depth_); }

  nlohmann::detail::json_sax_dom_parser<zep::Json> builder_;
  std::size_t depth_ = 0;
  std::size_t deepest_ = 0;
};

// The module's dump and the library's must give the same bytes at every indentation, or
// both refuse with the same message.
void CompareDumps(const zep::Json& value) {
  for (int indent = -1; indent <= 10; ++indent) {
    std::string ours, library;
    try {
      ours = std::string(zep::DumpJson(value, indent).View());
    } catch (const zep::Json::type_error& e) {
      ours = std::string("refused: ") + e.what();
    }
    try {
      library = value.dump(indent, ' ', false, zep::Json::error_handler_t::strict);
    } catch (const zep::Json::type_error& e) {
      library = std::string("refused: ") + e.what();
    }
    if (ours != library) {
      zepfuzz::Fail("the dumps differ at indent " + std::to_string(indent) + ":\n" + ours + "\n" +
                    library);
    }
  }
}

struct LibraryResult {
  zep::Json value;
  std::size_t depth = 0;
};

std::optional<LibraryResult> LibraryDocument(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  LibraryResult result;
  MeasuringBuilder builder(result.value);
  try {
    zep::Json::sax_parse(text.begin(), text.end(), &builder, nlohmann::detail::input_format_t::json,
                         /*strict=*/true,
                         /*ignore_comments=*/false);
  } catch (const zep::Json::parse_error&) {
    return std::nullopt;
  } catch (const zep::Json::out_of_range&) {  // a number that no double holds
    return std::nullopt;
  }
  result.depth = builder.DeepestLevel();
  if (result.depth > zep::kMaxNestingDepth) return std::nullopt;
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<zep::FrontEndDocument> ours = zep::ReadJsonText(text);
  const std::optional<LibraryResult> library = LibraryDocument(text);
  // The bytes as one string value, whatever they hold: the dump's escapes and its refusal
  // of what is not UTF-8.
  CompareDumps(zep::Json(std::string(text)));
  if (ours.has_value() != library.has_value()) {
    zepfuzz::Fail(
        std::string(ours ? "only the front end accepts: " : "only the library accepts: ") +
        std::string(text));
  }
  if (!ours) return 0;
  const std::string difference = zeptest::TreeDifference(ours->value, library->value);
  if (!difference.empty()) zepfuzz::Fail("the documents differ: " + difference);
  CompareDumps(ours->value);
  if (ours->depth != library->depth) zepfuzz::Fail("the depths differ: " + std::string(text));
  return 0;
}
