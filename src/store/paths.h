// jsonPath: JSON-Pointer paths whose leading "/" may be left out. Reading resolves a path
// with the JSON library's strict pointer rules; the changing operations split it into
// tokens themselves and read array indices with rules of their own (ArrayIndexOf).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.h"

namespace zep {

using JsonPointer = Json::json_pointer;

// Puts "/" in front of a non-empty path that does not begin with one.
std::string NormalizePath(std::string_view path);

// The element that `path` names in `document`, found in one walk by the library's strict
// read-only rules: at an object the token is an existing key, at an array a decimal index
// below the size without a leading zero, and nothing below a scalar. A bad escape anywhere in
// the path raises 10009 "Could not parse path. {}" (even behind a token that does not
// resolve); anything the strict resolution cannot find raises 10006 "Invalid path: {}", both
// with the library's text. It is the stored element itself, not a copy.
Json& ParseAndCheckPath(Json& document, std::string_view path);
const Json& ParseAndCheckPath(const Json& document, std::string_view path);

// The element, as ParseAndCheckPath finds it, and the container that holds it (null for the
// root), so that a changing operation reaches both with one walk.
struct ElementAndParent {
  Json* element = nullptr;
  Json* parent = nullptr;
};
ElementAndParent ParseAndCheckPathWithParent(Json& document, std::string_view path);

// The value that one decoded token names in `element` by the same strict rules, or null
// where they refuse it.
Json* StrictChild(Json& element, std::string_view token);

struct ParentAndLast {
  std::string parent;  // escapes kept, as ParseAndCheckPath reads them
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
