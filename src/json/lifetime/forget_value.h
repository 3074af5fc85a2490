// Forgetting a value whose memory goes with its document's arena: the value becomes null and
// what it held is left in the arena, which is dropped whole later. Nothing is destroyed, so
// nothing allocates, which the library's destructor of a container would (its stack of the
// children still to destroy).
#pragma once

#include "json/json.h"

namespace zep {

// A null value allocates nothing, but the library's constructor that makes it is not marked as
// unable to throw, so the exception check cannot tell.
void ForgetValue(Json& value) noexcept;  // NOLINT(bugprone-exception-escape)

}  // namespace zep
