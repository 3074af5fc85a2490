// The one replacement of the global allocation functions in the unit test program: each
// plain allocation asks this thread's hook, if one is set, whether to refuse it, so that tests
// can make memory run out at the place they choose.
#pragma once

#include <cstddef>

namespace zeptest {

// Returns true to refuse an allocation of `bytes`. Null (the default) refuses none.
using AllocationHook = bool (*)(std::size_t bytes);

void SetAllocationHook(AllocationHook hook) noexcept;

}  // namespace zeptest
