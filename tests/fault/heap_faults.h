// C++ heap faults for the fault walk: this test binary replaces the global operator new, so
// that the Nth allocation the module's code makes fails as an exhausted heap would (a
// std::bad_alloc, or a null pointer from the nothrow forms). Only allocations made while the
// module's code runs count (zephost::InModuleCode): the host's own never fail.
#pragma once

#include <cstdint>

namespace zeptest {

// Starts counting the module's allocations from zero; the `failing`th one fails, the others
// succeed (memory freed meanwhile, or a large request refused where small ones still fit).
// 0 counts without failing.
void ArmHeapFault(int64_t failing);
// Stops counting and failing; returns the number of allocations counted since armed.
int64_t DisarmHeapFault();

}  // namespace zeptest
