#include "heap_faults.h"

#include <atomic>

#include "module_code.h"
#include "support/refused_allocations.h"

namespace zeptest {

namespace {

std::atomic<bool> gArmed{false};
std::atomic<int64_t> gAll{0};
std::atomic<int64_t> gLarge{0};
std::atomic<int64_t> gFailing{0};
std::atomic<HeapFault> gHow{HeapFault::kOne};

// Whether this allocation is the module's and must fail. Every thread asks (the hook is the
// process's); only a thread the host marks as running the module's code counts.
bool AllocationFails(std::size_t bytes) {
  if (!gArmed.load(std::memory_order_relaxed) || !zephost::InModuleCode()) return false;
  const int64_t n = gAll.fetch_add(1, std::memory_order_relaxed) + 1;
  const bool large = bytes >= kLargeBytes;
  const int64_t nLarge = large ? gLarge.fetch_add(1, std::memory_order_relaxed) + 1 : 0;
  const int64_t failing = gFailing.load(std::memory_order_relaxed);
  if (failing == 0) return false;
  switch (gHow.load(std::memory_order_relaxed)) {
    case HeapFault::kOne:
      return n == failing;
    case HeapFault::kFromThenOn:
      return n >= failing;
    case HeapFault::kLargeFromThenOn:
      return large && nLarge >= failing;
  }
  return false;
}

}  // namespace

void ArmHeapFault(int64_t failing, HeapFault how) {
  gAll = 0;
  gLarge = 0;
  gFailing = failing;
  gHow = how;
  gArmed = true;
  SetProcessAllocationHook(&AllocationFails);
}

HeapCounts DisarmHeapFault() {
  gArmed = false;
  return {gAll.load(), gLarge.load()};
}

}  // namespace zeptest
