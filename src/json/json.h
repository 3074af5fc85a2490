// The document type of the module: one value of the JSON library, of any kind at its root,
// whose objects keep their members side by side (json/sorted_members.h), and whose
// containers and strings take their memory from the current document's
// arena (json/memory/arena_allocator.h). Everything that holds, walks or converts documents names
// it through these aliases, so that nothing needs the store to know what a document is. Text of a
// document is Json::string_t; std::string is for text that is no document's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/memory/arena_allocator.h"
#include "json/sorted_members.h"

namespace zep {

using JsonString = std::basic_string<char, std::char_traits<char>, ArenaAllocator<char>>;

using Json = nlohmann::basic_json<SortedMembers, std::vector, JsonString, bool, std::int64_t,
                                  std::uint64_t, double, ArenaAllocator>;
using JsonKind = Json::value_t;

// Documents nested deeper than this are refused by the parser and by every operation that
// would deepen a document, so that each walk of a document (dump, copy, the wave
// conversions) stays well inside a 1 MiB thread stack.
inline constexpr std::size_t kMaxNestingDepth = 1000;

}  // namespace zep
