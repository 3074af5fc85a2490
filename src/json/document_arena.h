// The memory of one document. Every block of a document's values (containers, members,
// strings) comes from its arena, so that releasing a document is dropping its chunks, with no
// walk of the tree; blocks freed while the document lives are kept per size class and given
// out again, so that a document whose values are replaced over and over stays near the size
// of what it holds.
#pragma once

#include <cstddef>

namespace zep {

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

  // The bytes this arena holds from the heap: chunks, large blocks, its bookkeeping.
  std::size_t ReservedBytes() const noexcept;
  // The size of the chunk blocks are carved from now: the most an arena holds beyond what
  // it gives out and takes back.
  std::size_t NewestChunkBytes() const noexcept;
  // Whether `block` lies in memory this arena gave out (the ownership check of debug builds).
  bool Owns(const void* block) const noexcept;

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
  static std::size_t BytesOfSizeClass(std::size_t sizeClass) noexcept;

  // What a document needs once it outgrows its first chunk or frees a block.
  struct Bookkeeping {
    FreeBlock* freeBlocks[kSizeClassCount] = {};
    char* limit = nullptr;          // the end of the chunk `cursor_` is in
    Chunk* chunks = nullptr;        // further chunks, the newest first
    LargeBlock* large = nullptr;    // large blocks, linked both ways
    std::size_t reservedBytes = 0;  // of further chunks and large blocks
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
