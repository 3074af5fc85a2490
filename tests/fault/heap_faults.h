// C++ heap faults for the fault walk: the module's allocations are counted and failed through
// the test programs' replaced allocation functions (tests/support), as an exhausted heap
// would fail them (a std::bad_alloc, or a null pointer from the nothrow forms). Only
// allocations made while the module's code runs count (zephost::InModuleCode): the host's own
// never fail.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zeptest {

// How the heap runs out.
enum class HeapFault {
  // The `failing`th allocation alone fails: memory freed meanwhile, or a large request
  // refused where small ones still fit.
  kOne,
  // Every allocation from the `failing`th on fails: memory is gone for good.
  kFromThenOn,
  // Of the allocations of kLargeBytes or more, the `failing`th and every later one fail;
  // smaller ones still succeed: the heap has only small pieces left.
  kLargeFromThenOn,
};

inline constexpr std::size_t kLargeBytes = 1024;

// What a run counted: all of the module's allocations, and those of kLargeBytes or more.
struct HeapCounts {
  int64_t all = 0;
  int64_t large = 0;
};

// Starts counting the module's allocations from zero, failing as `how` says from the
// `failing`th on (of all of them, or of the large ones). 0 counts without failing.
void ArmHeapFault(int64_t failing, HeapFault how = HeapFault::kOne);
// Stops counting and failing; returns what was counted since armed.
HeapCounts DisarmHeapFault();

}  // namespace zeptest
