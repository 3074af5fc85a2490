// jsonPath: JSON-Pointer paths whose leading "/" may be left out. Reading resolves a path
// with the JSON library's strict pointer rules; the changing operations split it into
// tokens themselves and read array indices with rules of their own (ArrayIndexOf).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "store/document_store.h"

namespace zep {

using JsonPointer = Json::json_pointer;

// Puts "/" in front of a non-empty path that does not begin with one.
std::string NormalizePath(std::string_view path);

// The library pointer for `path`, checked to resolve in the document of `slot`. A bad
// escape raises 10009 "Could not parse path. {}"; anything the strict resolution cannot
// find raises 10006 "Invalid path: {}", both with the library's text.
JsonPointer ParseAndCheckPath(const DocumentStore& store, std::size_t slot, std::string_view path);

// The element that `path` names in the document of `slot`, for reading, with the errors of
// ParseAndCheckPath. It is the stored element itself, not a copy: the caller holds the
// store's lock and must not change it.
const Json& ResolveInDocument(const DocumentStore& store, std::size_t slot, std::string_view path);

struct ParentAndLast {
  std::string parent;  // escapes kept, to be resolved with ParseAndCheckPath
  std::string last;    // unescaped
};

// Splits at the last "/": "a" gives the root and "a"; "/a/b" gives "/a" and "b".
ParentAndLast SplitParentAndLast(std::string_view path);

// All tokens, unescaped; one leading "/" is dropped first. "" gives none, "/" one empty.
std::vector<std::string> SplitPath(std::string_view path);

// "~1" becomes "/", then "~0" becomes "~". A "~" not followed by 0 or 1 raises 10009.
std::string UnescapeToken(std::string_view token);

// "~" becomes "~0", then "/" becomes "~1": the inverse of UnescapeToken.
std::string EscapeToken(std::string_view key);

// The index that `token` names in the array `element`, for the changing operations:
// decimal digits only, leading zeros allowed, below the array's size.
std::size_t ArrayIndexOf(const Json& element, const std::string& token);

}  // namespace zep
