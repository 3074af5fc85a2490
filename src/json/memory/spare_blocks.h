// Large heap blocks that released documents gave up, kept for the next documents. A document's
// chunks and large blocks are a few big heap blocks; given back to the C heap on every release,
// they go back to the system (the heap trims its top), and the next document of the same size,
// on this thread or another, takes them from the system again and faults in every page: with
// several threads parsing at once, a tenth of their time. A few such blocks are kept here, of
// any thread, up to a fixed total, and the oldest go back to the heap first; `Release /A` gives
// them all back.
#pragma once

#include <cstddef>

namespace zep::spare_blocks {

// Blocks smaller than this are cheap for the heap to give again and are not kept.
inline constexpr std::size_t kSmallestKept = std::size_t{64} << 10;
// The most bytes kept at once, and the most blocks.
inline constexpr std::size_t kMostKeptBytes = std::size_t{64} << 20;
inline constexpr std::size_t kMostKeptBlocks = 128;

struct Block {
  void* memory = nullptr;
  std::size_t bytes = 0;
};

// A kept block of at least `atLeast` bytes and at most twice that (the smallest such), or an
// empty one. Never allocates.
Block Take(std::size_t atLeast) noexcept;

// Keeps `block` (from the global operator new, `bytes` long) for a later Take, or gives it back
// to the heap: when it is small, or larger than all that may be kept. Older blocks go back to
// the heap to make room.
void Give(void* memory, std::size_t bytes) noexcept;

// Gives every kept block back to the heap.
void GiveAllBack() noexcept;

// The bytes kept now.
std::size_t KeptBytes() noexcept;

}  // namespace zep::spare_blocks
