// JSON text written straight into a dump's buffer, byte for byte as the library's serialiser
// writes it with strict UTF-8, but with the buffer's room checked inline instead of a virtual
// call per character, and white space and plain string runs written in blocks.
#pragma once

#include "json/json.h"
#include "json/writing/dumped_text.h"

namespace zep {

// Appends the text of `value` to `text`. Returns false, with `text` left partly written, when
// the value holds a kind the module never stores (binary, discarded): the library's own
// serialiser writes those. A string that is not UTF-8 raises the library's type_error.
bool WriteJsonText(const Json& value, int indent, DumpedText& text);

}  // namespace zep
