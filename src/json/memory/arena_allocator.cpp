/*
 * Serves value memory from the process heap when the thread has no current arena. In debug builds
 * each heap block follows a marked prefix, which the ownership check reads before a free and the
 * free then strips off. Release builds pass straight through to operator new and delete.
 */
#include "json/memory/arena_allocator.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace zep::arena_detail {
namespace {

#ifndef NDEBUG
// Debug builds put a mark before each heap block of a value, so that a block can be told to
// be the heap's and not an arena's.
constexpr std::uint64_t kHeapMark = 0x48454150424c4f4bULL;
// A whole granule, though the mark fills only 8 bytes, keeps the block 16-aligned: a request for
// 40 bytes takes 56 and returns offset 16.
constexpr std::size_t kMarkBytes = DocumentArena::kGranule;

[[noreturn]] void AbortForOwner(const char* what) noexcept {
  std::fprintf(stderr, "JSON ZEP: %s\n", what);
  std::fflush(stderr);
  std::abort();
}
#endif

}  // namespace

void* AllocateOnHeap(std::size_t bytes) {
#ifndef NDEBUG
  auto* block = static_cast<char*>(::operator new(bytes + kMarkBytes));
  *reinterpret_cast<std::uint64_t*>(block) = kHeapMark;
  return block + kMarkBytes;
#else
  return ::operator new(bytes);
#endif
}

void FreeOnHeap(void* block, [[maybe_unused]] std::size_t bytes) noexcept {
#ifndef NDEBUG
  auto* start = static_cast<char*>(block) - kMarkBytes;
  *reinterpret_cast<std::uint64_t*>(start) = 0;
  ::operator delete(start);
#else
  ::operator delete(block);
#endif
}

void CheckOwner(const void* block) noexcept {
#ifndef NDEBUG
  if (block == nullptr) return;
  if (DocumentArena* arena = currentArena) {
    if (!arena->Owns(block)) {
      AbortForOwner("a value's block was freed into a document's memory that did not give it");
    }
    return;
  }
  // Readable for an arena's block too: a header, a neighbouring block or the arena's own two words
  // precede it.
  const auto* start = static_cast<const char*>(block) - kMarkBytes;
  if (*reinterpret_cast<const std::uint64_t*>(start) != kHeapMark) {
    AbortForOwner("a value's block from a document's memory was freed with no document current");
  }
#else
  static_cast<void>(block);
#endif
}

}  // namespace zep::arena_detail
