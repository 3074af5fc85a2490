/*
 * Backs the program's plain global new and delete with malloc and free, and lets a hook refuse an
 * allocation first. A refusal takes the same path as a real malloc failure: the throwing forms
 * raise std::bad_alloc and the nothrow forms return null.
 */
#include "support/refused_allocations.h"

#include <cstdlib>
#include <new>

namespace {

// Per thread, so a hook set by one thread leaves other threads' allocations alone.
thread_local zeptest::AllocationHook tHook = nullptr;

void* Allocate(std::size_t bytes) noexcept {
  if (tHook != nullptr && tHook(bytes)) return nullptr;
  // malloc(0) may return null, which would read as a refusal.
  return std::malloc(bytes == 0 ? 1 : bytes);
}

void* AllocateOrThrow(std::size_t bytes) {
  if (void* block = Allocate(bytes)) return block;
  throw std::bad_alloc();
}

}  // namespace

namespace zeptest {
void SetAllocationHook(AllocationHook hook) noexcept { tHook = hook; }
}  // namespace zeptest

void* operator new(std::size_t bytes) { return AllocateOrThrow(bytes); }
void* operator new[](std::size_t bytes) { return AllocateOrThrow(bytes); }
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept { return Allocate(bytes); }
void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept { return Allocate(bytes); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
