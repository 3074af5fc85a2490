// A deep copy of a value into the current arena that cannot end the process when memory runs
// out part way. The library's copy builds each container whole and, when a child fails,
// destroys what it had copied, which for containers with children allocates inside a
// destructor that may not fail. Here every container with children is made empty, with its
// room, and filled child by child, so that the copy is a whole value at every step; one that
// fails is taken apart (json/lifetime/take_apart.h) before the exception goes on. Scalars and
// empty containers are the library's copies: each allocates at most one block, and failing
// leaves nothing. Every child is looked at once, as the library's copy does: a container is
// not searched first for grandchildren, and names are appended without a comparison.
#pragma once

#include <cstddef>
#include <limits>

#include "json/json.h"

namespace zep {

// Recurses once per nesting level, as the library's copy does: deep values are copied on a
// stack of their own (json/deep_walk.h). Raises std::bad_alloc, nothing of the copy left.
// `depthBound`, when known, is at least the source's NestingDepth (json/nesting_depth.h), as a
// document's record keeps it: containers that it keeps from having grandchildren are copied
// by the library without looking through them first.
Json CopyValue(const Json& source,
               std::size_t depthBound = std::numeric_limits<std::size_t>::max());

}  // namespace zep
