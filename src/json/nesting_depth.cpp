/*
 * Measures nesting with a heap-held stack of containers still to visit, and separately turns a
 * depth over the limit into an exception.
 */
#include "json/nesting_depth.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "abi/orvan_exception.h"

namespace zep {

std::size_t NestingDepth(const Json& value) {
  // Each pending container with the depth at which it sits (the root at 1).
  std::vector<std::pair<const Json*, std::size_t>> pending;
  std::size_t deepest = 0;
  if (value.is_structured()) pending.emplace_back(&value, 1);
  while (!pending.empty()) {
    const auto [container, depth] = pending.back();
    pending.pop_back();
    deepest = std::max(deepest, depth);
    for (const Json& element : *container) {
      // Scalars are not pushed: [[1]] pushes the outer array at 1, the inner at 2, and yields 2.
      if (element.is_structured()) pending.emplace_back(&element, depth + 1);
    }
  }
  return deepest;
}

void RequireDepthWithinLimit(std::size_t depth) {
  // The limit itself is allowed: 1000 passes, 1001 raises.
  if (depth > kMaxNestingDepth) {
    Raise(ERR_CANNOT_CREATE_IN_PATH, "Path is too deep: a document may nest at most {} levels.",
          kMaxNestingDepth);
  }
}

}  // namespace zep
