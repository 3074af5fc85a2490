// The module's own reader of JSON text. It builds exactly the document that the library's
// strict parser builds from the same bytes (kinds of numbers, doubles, strings, key order,
// a repeated key keeping its last value), several times faster, reading the text where it
// lies. It accepts only what the library accepts and words no error: for any text it does
// not take, the caller runs the library's parser, whose messages users know.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "json/parsed_document.h"

namespace zep {

// The document of `text`, or nothing when the library would refuse the text, when the
// text holds a zero byte, or when it nests deeper than kMaxNestingDepth.
std::optional<ParsedDocument> ReadJsonText(std::string_view text);

}  // namespace zep
