// The one replacement of the global allocation functions in the test programs (the unit tests
// and the fault walk, native and Windows): each allocation, aligned forms included, asks the
// hooks that are set whether to refuse it, so that tests can make memory run out at the place
// they choose. A refused allocation is a std::bad_alloc, or a null pointer from the nothrow
// forms, as from an exhausted heap.
#pragma once

#include <cstddef>

namespace zeptest {

// Returns true to refuse an allocation of `bytes`. Null (the default) refuses none.
using AllocationHook = bool (*)(std::size_t bytes);

// The calling thread's hook: for tests that refuse what one thread of theirs allocates.
void SetAllocationHook(AllocationHook hook) noexcept;
// The hook every thread asks as well: for a harness that decides itself, from the state of
// each thread, whose allocations count.
void SetProcessAllocationHook(AllocationHook hook) noexcept;

}  // namespace zeptest
