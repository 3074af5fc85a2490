// Where the values of documents get their memory. The JSON library makes allocator objects
// wherever it needs one, default-constructed, so the allocator carries no state: it serves
// the current arena of the calling thread, which an ArenaScope sets for the document an
// operation builds or changes. With no arena current (tests, values of no document) it serves
// the heap. A block goes back to the arena current when it is freed, so a value is built,
// changed and destroyed under the scope of the document it belongs to; a value is never moved
// into another document, only copied under the destination's scope.
#pragma once

#include <cstddef>
#include <new>

#include "json/memory/document_arena.h"

namespace zep {

namespace arena_detail {
inline constinit thread_local DocumentArena* currentArena = nullptr;

void* AllocateOnHeap(std::size_t bytes);
void FreeOnHeap(void* block, std::size_t bytes) noexcept;
// Debug builds: aborts with a message unless `block` is one the current arena (or, with none
// current, the heap) gave out.
void CheckOwner(const void* block) noexcept;
}  // namespace arena_detail

// The arena that allocations of this thread go to; none (the heap) by default.
inline DocumentArena* CurrentArena() noexcept { return arena_detail::currentArena; }

// Makes `arena` current for the thread while it lives (none for the heap), then restores the
// arena that was current before.
class ArenaScope {
 public:
  explicit ArenaScope(DocumentArena* arena) noexcept : previous_(arena_detail::currentArena) {
    arena_detail::currentArena = arena;
  }
  ~ArenaScope() { arena_detail::currentArena = previous_; }
  ArenaScope(const ArenaScope&) = delete;
  ArenaScope& operator=(const ArenaScope&) = delete;

 private:
  DocumentArena* previous_;
};

inline void* AllocateValueMemory(std::size_t bytes) {
  if (DocumentArena* arena = arena_detail::currentArena) return arena->Allocate(bytes);
  return arena_detail::AllocateOnHeap(bytes);
}

inline void FreeValueMemory(void* block, std::size_t bytes) noexcept {
#ifndef NDEBUG
  arena_detail::CheckOwner(block);
#endif
  if (DocumentArena* arena = arena_detail::currentArena) {
    arena->Free(block, bytes);
  } else {
    arena_detail::FreeOnHeap(block, bytes);
  }
}

template <class T>
class ArenaAllocator {
 public:
  using value_type = T;

  ArenaAllocator() noexcept = default;
  template <class U>
  ArenaAllocator(const ArenaAllocator<U>&) noexcept {}  // NOLINT(google-explicit-constructor)

  T* allocate(std::size_t n) {
    static_assert(alignof(T) <= DocumentArena::kGranule, "arena blocks are aligned to 16 bytes");
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(AllocateValueMemory(n * sizeof(T)));
  }
  void deallocate(T* block, std::size_t n) noexcept { FreeValueMemory(block, n * sizeof(T)); }

  friend bool operator==(const ArenaAllocator&, const ArenaAllocator&) noexcept { return true; }
};

}  // namespace zep
