/*
 * Replaces the global new and delete operators so that two optional hooks can refuse an allocation
 * before it reaches the C heap. The nothrow forms of new go straight to Allocate or
 * AllocateAligned, which return null on refusal or exhaustion; the throwing forms go through
 * wrappers that turn that null into std::bad_alloc. Deletes ask no hook and must hand a block back
 * to the family it came from, plain or aligned.
 */
#include "refused_allocations.h"

#include <atomic>
#include <cstdlib>
#include <new>

#ifdef _WIN32
#include <malloc.h>
#endif

namespace {

// Both hooks are constant-initialised to null, so allocations made during static initialisation
// already find them usable.
thread_local zeptest::AllocationHook tHook = nullptr;
std::atomic<zeptest::AllocationHook> gProcessHook{nullptr};

// The thread's hook is asked first, and if it refuses, the process hook never hears of that
// allocation, which matters to a hook that counts. A hook that itself allocates with new comes
// back in here.
bool Refused(std::size_t bytes) noexcept {
  if (tHook != nullptr && tHook(bytes)) return true;
  // Loaded once, so the null test and the call use the same pointer even if another thread clears
  // the hook in between.
  const zeptest::AllocationHook process = gProcessHook.load(std::memory_order_acquire);
  return process != nullptr && process(bytes);
}

void* Allocate(std::size_t bytes) noexcept {
  if (Refused(bytes)) return nullptr;
  // malloc(0) may return null, which would pass for exhaustion, so a request for 0 bytes takes 1;
  // the hooks still see 0.
  return std::malloc(bytes == 0 ? 1 : bytes);
}

void* AllocateOrThrow(std::size_t bytes) {
  if (void* block = Allocate(bytes)) return block;
  throw std::bad_alloc();
}

// Blocks of over-aligned types (the store's records) are refused in the same count. The
// Windows C runtime has no aligned_alloc, and its aligned blocks go back through their own
// free.
void* AllocateAligned(std::size_t bytes, std::align_val_t alignment) noexcept {
  if (Refused(bytes)) return nullptr;
  // Outside Windows the size is rounded up: 100 bytes aligned to 64 become 163 / 64 * 64 = 128,
  // and 0 bytes become 64.
  const auto align = static_cast<std::size_t>(alignment);
#ifdef _WIN32
  return _aligned_malloc(bytes == 0 ? 1 : bytes, align);
#else
  // aligned_alloc wants a size that is a multiple of the alignment.
  return std::aligned_alloc(align, (bytes + align - 1) / align * align + (bytes == 0 ? align : 0));
#endif
}

void FreeAligned(void* block) noexcept {
#ifdef _WIN32
  _aligned_free(block);
#else
  std::free(block);
#endif
}

void* AllocateAlignedOrThrow(std::size_t bytes, std::align_val_t alignment) {
  if (void* block = AllocateAligned(bytes, alignment)) return block;
  throw std::bad_alloc();
}

}  // namespace

namespace zeptest {
void SetAllocationHook(AllocationHook hook) noexcept { tHook = hook; }
void SetProcessAllocationHook(AllocationHook hook) noexcept {
  // Pairs with the acquire load in Refused: a thread that sees the new hook also sees what was
  // written before it was set.
  gProcessHook.store(hook, std::memory_order_release);
}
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
void* operator new(std::size_t bytes, std::align_val_t alignment) {
  return AllocateAlignedOrThrow(bytes, alignment);
}
void* operator new[](std::size_t bytes, std::align_val_t alignment) {
  return AllocateAlignedOrThrow(bytes, alignment);
}
void* operator new(std::size_t bytes, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return AllocateAligned(bytes, alignment);
}
void* operator new[](std::size_t bytes, std::align_val_t alignment,
                     const std::nothrow_t&) noexcept {
  return AllocateAligned(bytes, alignment);
}
void operator delete(void* block, std::align_val_t) noexcept { FreeAligned(block); }
void operator delete[](void* block, std::align_val_t) noexcept { FreeAligned(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { FreeAligned(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { FreeAligned(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept {
  FreeAligned(block);
}
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept {
  FreeAligned(block);
}
