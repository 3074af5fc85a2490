// A deep copy of a value into the current arena that cannot end the process when memory runs
// out part way. The library's copy builds each container whole and, when a child fails,
// destroys what it had copied, which for containers with children allocates inside a
// destructor that may not fail. Here every container with grandchildren is made empty, with
// its room, and filled child by child, so that the copy is a whole value at every step; one
// that fails is taken apart (json/lifetime/take_apart.h) before the exception goes on. A container
// whose children have none of their own is copied by the library: failing part way, that copy
// destroys only scalars and empty containers, which allocates nothing.
#pragma once

#include "json/json.h"

namespace zep {

// Recurses once per nesting level, as the library's copy does: deep values are copied on a
// stack of their own (json/deep_walk.h). Raises std::bad_alloc, nothing of the copy left.
Json CopyValue(const Json& source);

}  // namespace zep
