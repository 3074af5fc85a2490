// How deeply values nest, and the limit that keeps every recursive walk of a document
// (dump, copy, the wave conversions) inside a small thread stack.
#pragma once

#include <cstddef>

#include "json/json.h"

namespace zep {

// A scalar has depth 0, an empty array or object 1, and each container one more than its
// deepest element: [[1]] has depth 2. Walks without recursion, so any value can be measured.
std::size_t NestingDepth(const Json& value);

// A container created at the end of a path of n tokens sits at depth n + 1 of the document.
constexpr std::size_t DepthOfContainerAt(std::size_t tokenCount) { return tokenCount + 1; }

// Raises 10006 "Path is too deep: a document may nest at most 1000 levels." when a
// container would sit deeper than kMaxNestingDepth.
void RequireDepthWithinLimit(std::size_t depth);

}  // namespace zep
