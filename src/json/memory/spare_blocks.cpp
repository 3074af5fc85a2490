#include "json/memory/spare_blocks.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
#define ZEP_POISONS_KEPT_BLOCKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZEP_POISONS_KEPT_BLOCKS 1
#endif
#endif
#ifdef ZEP_POISONS_KEPT_BLOCKS
#include <sanitizer/asan_interface.h>
#endif

namespace zep::spare_blocks {

namespace {

// Under AddressSanitizer a kept block is unreachable until taken again, as a freed one would
// be: a value read through a released document is still reported, not read from kept memory.
void Unusable([[maybe_unused]] void* memory, [[maybe_unused]] std::size_t bytes) noexcept {
#ifdef ZEP_POISONS_KEPT_BLOCKS
  ASAN_POISON_MEMORY_REGION(memory, bytes);
#endif
}
void Usable([[maybe_unused]] void* memory, [[maybe_unused]] std::size_t bytes) noexcept {
#ifdef ZEP_POISONS_KEPT_BLOCKS
  ASAN_UNPOISON_MEMORY_REGION(memory, bytes);
#endif
}

// Held only to scan or change a few dozen entries: a spin on one flag, which needs no
// constructor or destructor, so that documents dropped while the process ends (after this
// file's objects are gone) find it still usable.
class SpinLock {
 public:
  void lock() noexcept {
    while (flag_.test_and_set(std::memory_order_acquire)) std::this_thread::yield();
  }
  void unlock() noexcept { flag_.clear(std::memory_order_release); }

 private:
  std::atomic_flag flag_;
};

struct KeptBlock {
  void* memory;
  std::size_t bytes;
  uint64_t age;  // when it was kept: the lowest goes back first
};

struct Kept {
  SpinLock lock;
  KeptBlock blocks[kMostKeptBlocks];
  std::size_t count;
  std::size_t bytes;
  uint64_t clock;
  // Set as the process ends: from then on every block goes straight back to the heap.
  bool closed;
};

constinit Kept kept{};

// Gives the kept blocks back when the process ends (or the module is unloaded).
struct GiveBackAtExit {
  GiveBackAtExit() = default;
  GiveBackAtExit(const GiveBackAtExit&) = delete;
  GiveBackAtExit& operator=(const GiveBackAtExit&) = delete;
  ~GiveBackAtExit() {
    {
      const std::lock_guard<SpinLock> hold(kept.lock);
      kept.closed = true;
    }
    GiveAllBack();
  }
};
const GiveBackAtExit giveBackAtExit;

void RemoveAt(std::size_t k) noexcept {
  kept.bytes -= kept.blocks[k].bytes;
  kept.blocks[k] = kept.blocks[--kept.count];
}

std::size_t Oldest() noexcept {
  std::size_t oldest = 0;
  for (std::size_t k = 1; k < kept.count; ++k) {
    if (kept.blocks[k].age < kept.blocks[oldest].age) oldest = k;
  }
  return oldest;
}

// Whether a block of `bytes` is of a size that is kept. Asked before the lock: most blocks a
// document takes and gives are small chunks, which never need it.
bool KeptSize(std::size_t bytes) noexcept {
  return bytes >= kSmallestKept && bytes <= kMostKeptBytes;
}

}  // namespace

Block Take(std::size_t atLeast) noexcept {
  // Only a kept block of at most twice the request fits.
  if (2 * atLeast < kSmallestKept || atLeast > kMostKeptBytes) return {};
  const std::lock_guard<SpinLock> hold(kept.lock);
  std::size_t best = kept.count;
  for (std::size_t k = 0; k < kept.count; ++k) {
    const std::size_t bytes = kept.blocks[k].bytes;
    if (bytes >= atLeast && bytes / 2 <= atLeast &&
        (best == kept.count || bytes < kept.blocks[best].bytes)) {
      best = k;
    }
  }
  if (best == kept.count) return {};
  const Block block{kept.blocks[best].memory, kept.blocks[best].bytes};
  RemoveAt(best);
  Usable(block.memory, block.bytes);
  return block;
}

void Give(void* memory, std::size_t bytes) noexcept {
  if (memory == nullptr) return;
  if (!KeptSize(bytes)) {
    ::operator delete(memory);
    return;
  }
  KeptBlock goBack[kMostKeptBlocks + 1];
  std::size_t goingBack = 0;
  {
    const std::lock_guard<SpinLock> hold(kept.lock);
    if (kept.closed) {
      goBack[goingBack++] = {memory, bytes, 0};
    } else {
      while (kept.count > 0 &&
             (kept.count == kMostKeptBlocks || kept.bytes + bytes > kMostKeptBytes)) {
        const std::size_t oldest = Oldest();
        Usable(kept.blocks[oldest].memory, kept.blocks[oldest].bytes);
        goBack[goingBack++] = kept.blocks[oldest];
        RemoveAt(oldest);
      }
      kept.blocks[kept.count++] = {memory, bytes, ++kept.clock};
      kept.bytes += bytes;
      Unusable(memory, bytes);
    }
  }
  // Outside the lock: giving a large block back to the system may take a while.
  for (std::size_t k = 0; k < goingBack; ++k) ::operator delete(goBack[k].memory);
}

void GiveAllBack() noexcept {
  KeptBlock goBack[kMostKeptBlocks];
  std::size_t goingBack = 0;
  {
    const std::lock_guard<SpinLock> hold(kept.lock);
    while (kept.count > 0) {
      Usable(kept.blocks[kept.count - 1].memory, kept.blocks[kept.count - 1].bytes);
      goBack[goingBack++] = kept.blocks[kept.count - 1];
      RemoveAt(kept.count - 1);
    }
  }
  for (std::size_t k = 0; k < goingBack; ++k) ::operator delete(goBack[k].memory);
}

std::size_t KeptBytes() noexcept {
  const std::lock_guard<SpinLock> hold(kept.lock);
  return kept.bytes;
}

}  // namespace zep::spare_blocks
