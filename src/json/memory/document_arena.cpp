#include "json/memory/document_arena.h"

#include <algorithm>
#include <bit>
#include <functional>
#include <new>

#include "json/memory/spare_blocks.h"

namespace zep {

struct DocumentArena::Chunk {
  Chunk* next;
  std::size_t bytes;  // of the blocks that follow this header
};

struct alignas(DocumentArena::kGranule) DocumentArena::LargeBlock {
  LargeBlock* previous;
  LargeBlock* next;
  std::size_t bytes;  // of the block that follows this header
};

namespace {

constexpr std::size_t RoundUp(std::size_t bytes, std::size_t to) {
  return (bytes + to - 1) / to * to;
}

// Chunks double until this, then grow by an eighth of what the arena holds, so that the
// unused end of the newest chunk stays a small part of a large document.
constexpr std::size_t kDoublingUpTo = std::size_t{256} << 10;
// What the growth counts before the first further chunk, whatever the size of the first chunk
// inside the arena, so that the chunks a document of some size ends up with do not depend on
// how small a document the record is made for.
constexpr std::size_t kGrowthFrom = 128;
constexpr std::size_t kLargestChunk = std::size_t{16} << 20;

// A heap block of at least `bytes`: one a released document gave up, or a new one.
spare_blocks::Block HeapBlock(std::size_t bytes) {
  spare_blocks::Block block = spare_blocks::Take(bytes);
  if (block.memory == nullptr) block = {::operator new(bytes), bytes};
  return block;
}

}  // namespace

std::size_t DocumentArena::SizeClassOfLarger(std::size_t bytes) noexcept {
  // 2^(k-1) < bytes <= 2^k, k from 9 (up to 512 bytes) to 16 (up to 64 KiB).
  const std::size_t k = static_cast<std::size_t>(std::bit_width(bytes - 1));
  const std::size_t quarter = std::size_t{1} << (k - 3);
  const std::size_t step = (bytes - 1 - (std::size_t{1} << (k - 1))) / quarter;
  const std::size_t sizeClass = kSmallClasses + (k - 9) * 4 + step;
  return bytes > kLargestChunkedBlock ? kSizeClassCount : sizeClass;
}

void DocumentArena::Reset() noexcept {
  if (Bookkeeping* more = more_) {
    // The next documents may take the large ones again (spare_blocks.h says why).
    for (Chunk* chunk = more->chunks; chunk != nullptr;) {
      Chunk* next = chunk->next;
      spare_blocks::Give(chunk, kChunkHeader + chunk->bytes);
      chunk = next;
    }
    for (LargeBlock* block = more->large; block != nullptr;) {
      LargeBlock* next = block->next;
      spare_blocks::Give(block, sizeof(LargeBlock) + block->bytes);
      block = next;
    }
    delete more;
    more_ = nullptr;
  }
  cursor_ = firstChunk_;
}

bool DocumentArena::EnsureBookkeeping() noexcept {
  if (more_ != nullptr) return true;
  auto* more = new (std::nothrow) Bookkeeping();
  if (more == nullptr) return false;
  more->limit = const_cast<char*>(Limit());
  more_ = more;
  return true;
}

void* DocumentArena::AllocateSlowly(std::size_t bytes) {
  if (!EnsureBookkeeping()) throw std::bad_alloc();
  const std::size_t sizeClass = SizeClassOf(bytes);
  if (sizeClass >= kSizeClassCount) return AllocateLarge(bytes);
  if (FreeBlock* block = more_->freeBlocks[sizeClass]) {
    more_->freeBlocks[sizeClass] = block->next;
    more_->idleBytes -= BytesOfSizeClass(sizeClass);
    return block;
  }
  const std::size_t size = BytesOfSizeClass(sizeClass);
  AddChunk(size);
  void* block = cursor_;
  cursor_ += size;
  return block;
}

void DocumentArena::AddChunk(std::size_t atLeast) {
  const std::size_t held = kGrowthFrom + more_->reservedBytes;
  const std::size_t grown = held < kDoublingUpTo ? held : held / 8;
  const std::size_t bytes = RoundUp(std::max(atLeast, std::min(grown, kLargestChunk)), kGranule);
  static_assert(sizeof(Chunk) <= kChunkHeader);
  const spare_blocks::Block block = HeapBlock(kChunkHeader + bytes);
  auto* chunk = static_cast<Chunk*>(block.memory);
  chunk->next = more_->chunks;
  chunk->bytes = block.bytes - kChunkHeader;
  more_->chunks = chunk;
  more_->reservedBytes += block.bytes;
  // The rest of the chunk before is given up: it is smaller than the block asked for.
  more_->idleBytes += static_cast<std::size_t>(more_->limit - cursor_);
  cursor_ = reinterpret_cast<char*>(chunk) + kChunkHeader;
  more_->limit = cursor_ + chunk->bytes;
}

void* DocumentArena::AllocateLarge(std::size_t bytes) {
  const spare_blocks::Block heapBlock = HeapBlock(sizeof(LargeBlock) + bytes);
  auto* block = static_cast<LargeBlock*>(heapBlock.memory);
  block->previous = nullptr;
  block->next = more_->large;
  block->bytes = heapBlock.bytes - sizeof(LargeBlock);
  if (more_->large != nullptr) more_->large->previous = block;
  more_->large = block;
  more_->reservedBytes += heapBlock.bytes;
  return block + 1;
}

void DocumentArena::Free(void* block, std::size_t bytes) noexcept {
  // Without bookkeeping (no memory left for it) the block stays unused until the release.
  if (block == nullptr || !EnsureBookkeeping()) return;
  const std::size_t sizeClass = SizeClassOf(bytes);
  if (sizeClass < kSizeClassCount) {
    auto* freed = static_cast<FreeBlock*>(block);
    freed->next = more_->freeBlocks[sizeClass];
    more_->freeBlocks[sizeClass] = freed;
    more_->idleBytes += BytesOfSizeClass(sizeClass);
    return;
  }
  LargeBlock* large = static_cast<LargeBlock*>(block) - 1;
  if (large->previous != nullptr) large->previous->next = large->next;
  if (large->next != nullptr) large->next->previous = large->previous;
  if (more_->large == large) more_->large = large->next;
  more_->reservedBytes -= sizeof(LargeBlock) + large->bytes;
  ::operator delete(large);
}

bool DocumentArena::StartInHeapChunk(std::size_t bytes) noexcept {
  if (!EnsureBookkeeping()) return false;
  try {
    AddChunk(std::min(RoundUp(bytes, kGranule), kLargestChunk));
  } catch (const std::bad_alloc&) {
    // The arena's bookkeeping is all it holds; it goes with the arena.
    return false;
  }
  return true;
}

void DocumentArena::TakeMemoryOf(DocumentArena& fresh) noexcept {
  Reset();
  more_ = fresh.more_;
  // A fresh arena that StartInHeapChunk prepared carves from a heap chunk, never from its
  // own first chunk, which stays behind with it.
  cursor_ = more_ == nullptr ? firstChunk_ : fresh.cursor_;
  fresh.more_ = nullptr;
  fresh.cursor_ = fresh.firstChunk_;
}

std::size_t DocumentArena::NewestChunkBytes() const noexcept {
  return more_ == nullptr || more_->chunks == nullptr ? kFirstChunkBytes : more_->chunks->bytes;
}

bool DocumentArena::Owns(const void* block) const noexcept {
  const auto* p = static_cast<const char*>(block);
  const auto within = [p](const char* begin, std::size_t bytes) {
    return std::less_equal<>()(begin, p) && std::less<>()(p, begin + bytes);
  };
  if (within(firstChunk_, kFirstChunkBytes)) return true;
  if (more_ == nullptr) return false;
  for (const Chunk* chunk = more_->chunks; chunk != nullptr; chunk = chunk->next) {
    if (within(reinterpret_cast<const char*>(chunk) + kChunkHeader, chunk->bytes)) return true;
  }
  for (const LargeBlock* large = more_->large; large != nullptr; large = large->next) {
    if (p == reinterpret_cast<const char*>(large + 1)) return true;
  }
  return false;
}

}  // namespace zep
