// Strict parsing of a whole JSON text into a document, refusing texts that nest deeper
// than kMaxNestingDepth. The library's own parser does not recurse, but every later walk
// of a document (dump, copy, the wave conversions) does; the limit keeps those inside a
// small thread stack. The module's front end reads the text; the library's parser runs on
// the same bytes only when the front end does not take them, so that every refusal is
// worded as the library words it.
#pragma once

#include <string_view>

#include "json/parsed_document.h"

namespace zep {

// Parses `text` (nothing but white space may follow the value; no comments). Raises
// 10009 "Parsing string to json failed: {}" for the library's parse errors, for a text
// nested too deeply and for a text holding a zero byte; the library's other errors (a
// number too large for a double) pass through as they are.
ParsedDocument ParseDocument(std::string_view text);

// The library's parser alone, with the same depth limit and messages: what ParseDocument
// falls back to for a text its front end does not take, and the reference that the front
// end is compared with. It takes a zero byte for the end of the text, as the library does.
ParsedDocument ParseWithLibrary(std::string_view text);

}  // namespace zep
