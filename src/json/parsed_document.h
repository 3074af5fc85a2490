// What reading a JSON text gives: the document and how deeply it nests, so that later walks
// of it know without measuring whether they fit on the caller's stack.
#pragma once

#include <cstddef>

#include "json/json.h"

namespace zep {

struct ParsedDocument {
  Json value;
  std::size_t depth = 0;  // the deepest nesting of arrays and objects in the text
};

}  // namespace zep
