// Any bytes to the module's JSON front end and to the library's parser: both must refuse, or
// both accept with identical documents and the same depth of nesting in the text; the
// module's dump of what was read, and of the bytes as one string, is the library's. The
// library is held to the module's rules first: a text nested deeper than the module's limit
// and a text holding a zero byte (which the library takes for the end of the text) count as
// refused.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "abi/orvan_exception.h"
#include "fuzz_host.h"
#include "json/reading/depth_limited_parser.h"
#include "json/reading/front_end.h"
#include "json/same_tree.h"
#include "json/writing/text_output.h"

namespace {

// The library's parser with the module's depth limit, and the zero byte refused.
std::optional<zep::ParsedDocument> LibraryDocument(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  try {
    return zep::ParseWithLibrary(text);
  } catch (const zep::OrvanException&) {  // a parse error, or nested too deeply
    return std::nullopt;
  } catch (const zep::Json::out_of_range&) {  // a number that no double holds
    return std::nullopt;
  }
}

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
      std::string message = "the dumps differ at indent " + std::to_string(indent) + ":\n";
      message += ours;
      message += '\n';
      message += library;
      zepfuzz::Fail(message);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<zep::ParsedDocument> ours = zep::ReadJsonText(text);
  const std::optional<zep::ParsedDocument> library = LibraryDocument(text);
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
