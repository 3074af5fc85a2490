// The document type of the module: one value of the JSON library, of any kind at its root.
// Everything that holds, walks or converts documents names it through these aliases, so that
// nothing needs the store to know what a document is.
#pragma once

#include <cstddef>

#include <nlohmann/json.hpp>

namespace zep {

using Json = nlohmann::json;
using JsonKind = Json::value_t;

// Documents nested deeper than this are refused by the parser and by every operation that
// would deepen a document, so that each walk of a document (dump, copy, the wave
// conversions) stays well inside a 1 MiB thread stack.
inline constexpr std::size_t kMaxNestingDepth = 1000;

}  // namespace zep
