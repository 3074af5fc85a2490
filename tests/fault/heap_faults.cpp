/*
 * Replaces the global operator new and delete so that one chosen allocation can be made to fail.
 * The new forms all end in Allocate or AllocateAligned, which ask AllocationFails before they
 * touch the heap. The count and the target are shared atomics, set by ArmHeapFault and read on
 * each armed allocation made in module code.
 */
#include "heap_faults.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include "module_code.h"

namespace zeptest {

namespace {

// Constant-initialized, so an allocation during static start-up already finds it false.
std::atomic<bool> gArmed{false};
std::atomic<int64_t> gCounted{0};
std::atomic<int64_t> gFailing{0};

// Whether this allocation is the module's and must fail.
bool AllocationFails() {
  if (!gArmed.load(std::memory_order_relaxed) || !zephost::InModuleCode()) return false;
  // fetch_add gives the old value: with gFailing at 3, the third allocation gets 2 + 1 and fails,
  // the fourth gets 4 and passes. A target of 0 never matches.
  const int64_t n = gCounted.fetch_add(1, std::memory_order_relaxed) + 1;
  const int64_t failing = gFailing.load(std::memory_order_relaxed);
  return n == failing;
}

void* Allocate(std::size_t size) {
  if (AllocationFails()) return nullptr;
  // malloc(0) may return null, which the throwing form would take for exhaustion.
  return std::malloc(size == 0 ? 1 : size);
}

// Size 20 at alignment 16 becomes 35 / 16 * 16 = 32; size 0 rounds to 0 and gets one whole
// alignment, 16.
void* AllocateAligned(std::size_t size, std::align_val_t alignment) {
  if (AllocationFails()) return nullptr;
  const auto align = static_cast<std::size_t>(alignment);
  // aligned_alloc wants a size that is a multiple of the alignment.
  return std::aligned_alloc(align, (size + align - 1) / align * align + (size == 0 ? align : 0));
}

}  // namespace

void ArmHeapFault(int64_t failing) {
  gCounted = 0;
  gFailing = failing;
  gArmed = true;
}

// The failed allocation is included, as it is counted before the comparison.
int64_t DisarmHeapFault() {
  gArmed = false;
  return gCounted.load();
}

}  // namespace zeptest

// The replaced forms; every delete form frees what malloc or aligned_alloc gave.
void* operator new(std::size_t size) {
  void* p = zeptest::Allocate(size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
// Forwarding counts an array allocation once.
void* operator new[](std::size_t size) { return ::operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return zeptest::Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return zeptest::Allocate(size);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  void* p = zeptest::AllocateAligned(size, alignment);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return ::operator new(size, alignment);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return zeptest::AllocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return zeptest::AllocateAligned(size, alignment);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
// Runs when a constructor throws after a nothrow new.
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
