// The memory of one document. Every block of a document's values (containers, members,
// strings) comes from its arena, so that releasing a document is dropping its chunks, with no
// walk of the tree; blocks freed while the document lives are kept per size class and given
// out again, so that a document whose values are replaced by values of the same sizes reuses
// its own blocks. Blocks kept for sizes the document no longer asks for are idle: the arena
// counts them, and when they outgrow what the document holds the document is moved into a
// fresh arena (json/lifetime/fresh_memory.h), which keeps every document within twice what it holds
// plus one chunk and a fixed allowance.
//
// Not the standard library's unsynchronized pool resource: behind the same stateless
// allocator, the library's parse of a corpus into such a pool and its drop take 1.01-1.08x
// the arena's time and hold 0.83-1.28x its memory (bench_pool_resource), and the pool has
// none of what a document needs beyond that: memory inside the record for a small document,
// a count of idle bytes against live ones to decide a move, and a way to hand all its memory
// to another owner (a pool can be neither moved nor swapped).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zep {
namespace document_arena_detail {

// The bytes of each of the arena's size classes: 16 to 256 in steps of 16, then four classes
// for each doubling up to 64 KiB, 2^(k-1) + step * 2^(k-3) for k from 9 to 16, step 1 to 4.
inline constexpr std::array<std::uint32_t, 48> kSizeClassBytes = [] {
  std::array<std::uint32_t, 48> bytes{};
  std::size_t c = 0;
  for (std::uint32_t size = 16; size <= 256; size += 16) bytes[c++] = size;
  for (std::uint32_t k = 9; k <= 16; ++k) {
    for (std::uint32_t step = 1; step <= 4; ++step) {
      bytes[c++] = (std::uint32_t{1} << (k - 1)) + step * (std::uint32_t{1} << (k - 3));
    }
  }
  return bytes;
}();

}  // namespace document_arena_detail

class DocumentArena {
 public:
  // The first chunk is part of the arena, so that an arena kept inside what owns it (the
  // document's record) makes a small document cost no heap block of its own. Allocates
  // nothing.
  DocumentArena() noexcept : cursor_(firstChunk_) {}
  ~DocumentArena() { Reset(); }
  DocumentArena(const DocumentArena&) = delete;
  DocumentArena& operator=(const DocumentArena&) = delete;

  // Frees every further chunk and every large block at once, nothing in them destroyed, and
  // starts again from the empty first chunk: the arena is as new.
  void Reset() noexcept;

  // A block of `bytes`, aligned for any value of a document. Raises std::bad_alloc.
  void* Allocate(std::size_t bytes) {
    const std::size_t sizeClass = SizeClassOf(bytes);
    if (sizeClass < kSizeClassCount) {
      if (more_ != nullptr && more_->freeBlocks[sizeClass] != nullptr) {
        FreeBlock* block = more_->freeBlocks[sizeClass];
        more_->freeBlocks[sizeClass] = block->next;
        more_->idleBytes -= BytesOfSizeClass(sizeClass);
        return block;
      }
      const std::size_t size = BytesOfSizeClass(sizeClass);
      if (static_cast<std::size_t>(Limit() - cursor_) >= size) {
        void* block = cursor_;
        cursor_ += size;
        return block;
      }
    }
    return AllocateSlowly(bytes);
  }

  // Takes back a block that Allocate gave with the same `bytes`; it is given out again.
  void Free(void* block, std::size_t bytes) noexcept;

  // The bytes this arena holds from the heap: chunks, large blocks, its bookkeeping. Inline:
  // every changing operation asks, as it ends, whether its document should move.
  std::size_t ReservedBytes() const noexcept {
    return sizeof(DocumentArena) +
           (more_ == nullptr ? 0 : sizeof(Bookkeeping) + more_->reservedBytes);
  }
  // The size of the chunk blocks are carved from now: the most an arena holds beyond what
  // it gives out and takes back.
  std::size_t NewestChunkBytes() const noexcept;
  // Whether `block` lies in memory this arena gave out (the ownership check of debug builds).
  bool Owns(const void* block) const noexcept;

  // Reserved bytes that hold nothing and that no block of the document's own sizes takes
  // again unless asked for: blocks freed and not given out again, and the ends of chunks
  // left behind when a block did not fit. The unused end of the chunk in use is not idle:
  // the next blocks are carved from it.
  std::size_t IdleBytes() const noexcept { return more_ == nullptr ? 0 : more_->idleBytes; }
  // What the document holds: the reserved bytes less the idle ones and the unused end of the
  // chunk in use (the arena's own headers and bookkeeping count as held).
  std::size_t LiveBytes() const noexcept {
    return ReservedBytes() - IdleBytes() - static_cast<std::size_t>(Limit() - cursor_);
  }
  // Whether the idle bytes have outgrown what the document holds by more than the allowance,
  // so that a copy of the document into fresh memory, whose cost is what it holds, is paid
  // for by the changes that freed at least as much. Reserved bytes then stay at most twice
  // the live ones, plus the allowance and the unused end of the newest chunk.
  // Asked as every changing operation ends: idle bytes within the allowance, as most
  // documents' always are, answer without the live bytes computed.
  bool IdleOutgrowsLive() const noexcept {
    return more_ != nullptr && more_->idleBytes > kIdleAllowance &&
           more_->idleBytes > LiveBytes() + kIdleAllowance;
  }
  // Idle bytes a document may hold beyond what it holds live before it is moved, so that a
  // small document whose one value changes size back and forth is not copied on every change.
  static constexpr std::size_t kIdleAllowance = std::size_t{64} << 10;

  // For an empty arena that is to receive a copy of a document: blocks from now on come from
  // a heap chunk of at least `bytes` (at most the largest chunk) and never from the arena's
  // own first chunk, so that all it gives out can be handed to another arena whole. False,
  // with nothing given out, when there is no memory for the chunk.
  bool StartInHeapChunk(std::size_t bytes) noexcept;
  // Drops all this arena held, as Reset does, and takes over the chunks and blocks of
  // `fresh`, which StartInHeapChunk prepared; `fresh` is left as new. Every block `fresh`
  // gave out is this arena's from now on. Allocates nothing.
  void TakeMemoryOf(DocumentArena& fresh) noexcept;

  // Blocks come in multiples of this, aligned to it.
  static constexpr std::size_t kGranule = 16;
  static constexpr std::size_t kFirstChunkBytes = 64;
  // Blocks above this are heap blocks of their own, returned to the heap when freed.
  static constexpr std::size_t kLargestChunkedBlock = std::size_t{64} << 10;

 private:
  struct FreeBlock {
    FreeBlock* next;
  };
  struct Chunk;
  struct LargeBlock;
  // A chunk's blocks begin this far into it, aligned: after its header of two words.
  static constexpr std::size_t kChunkHeader = kGranule;
  // Sizes up to 256 bytes in steps of 16, then four classes per doubling up to 64 KiB.
  static constexpr std::size_t kSmallClasses = 16;
  static constexpr std::size_t kSizeClassCount = kSmallClasses + std::size_t{4} * 8;

  static std::size_t SizeClassOf(std::size_t bytes) noexcept {
    if (bytes <= kSmallClasses * kGranule) return bytes == 0 ? 0 : (bytes - 1) / kGranule;
    return SizeClassOfLarger(bytes);
  }
  static std::size_t SizeClassOfLarger(std::size_t bytes) noexcept;
  // Inline: every block taken from a free list counts its size off the idle bytes, and every
  // block freed counts it on; a table's entry, where a larger class's size would take a dozen
  // instructions to compute each time.
  static std::size_t BytesOfSizeClass(std::size_t sizeClass) noexcept {
    static_assert(document_arena_detail::kSizeClassBytes.size() == kSizeClassCount);
    return document_arena_detail::kSizeClassBytes[sizeClass];
  }

  // What a document needs once it outgrows its first chunk or frees a block.
  struct Bookkeeping {
    FreeBlock* freeBlocks[kSizeClassCount] = {};
    char* limit = nullptr;          // the end of the chunk `cursor_` is in
    Chunk* chunks = nullptr;        // further chunks, the newest first
    LargeBlock* large = nullptr;    // large blocks, linked both ways
    std::size_t reservedBytes = 0;  // of further chunks and large blocks
    std::size_t idleBytes = 0;      // of the free lists and the chunk ends left behind
  };

  void* AllocateSlowly(std::size_t bytes);
  void* AllocateLarge(std::size_t bytes);
  void AddChunk(std::size_t atLeast);
  bool EnsureBookkeeping() noexcept;
  // Until the arena has bookkeeping, blocks come from the first chunk, right after the
  // arena's two words: a small document needs nothing from the heap.
  const char* Limit() const noexcept {
    return more_ == nullptr ? firstChunk_ + kFirstChunkBytes : more_->limit;
  }

  char* cursor_;
  Bookkeeping* more_ = nullptr;
  alignas(kGranule) char firstChunk_[kFirstChunkBytes];
};

}  // namespace zep
