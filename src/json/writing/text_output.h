// JSON text as the library's serialiser writes it, into a dump's buffer
// (json/writing/dumped_text.h): written by the module's own writer where it can, by the library's
// serialiser for the kinds only it writes.
#pragma once

#include "json/json.h"
#include "json/writing/dumped_text.h"

namespace zep {

// Replaces the text in `text` by the library's dump(indent, ' ', false, strict) of `value`,
// byte for byte, reusing its room; the library's type_error for a string that is not UTF-8
// passes through, with `text` left partly written.
void DumpJson(const Json& value, int indent, DumpedText& text);
// The same into a buffer of its own.
DumpedText DumpJson(const Json& value, int indent);

}  // namespace zep
