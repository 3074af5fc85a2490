#include "store/parking.h"

#include <array>
#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace zep {
namespace {

struct alignas(64) Bay {
  std::mutex mutex;
  std::condition_variable wake;
};

// Words that share a bay wake each other's sleepers now and then, which only costs a look.
constexpr std::size_t kBays = 64;

Bay& BayOf(const std::atomic<uint32_t>& word) noexcept {
  static std::array<Bay, kBays> bays;
  const auto address = reinterpret_cast<uintptr_t>(&word);
  return bays[(address >> 6) % kBays];
}

}  // namespace

// The waker changes the word before it takes the bay's mutex, and the sleeper looks at the
// word under that mutex, so a change either is seen before sleeping or wakes the sleeper.
void ParkWhile(const std::atomic<uint32_t>& word, uint32_t seen) noexcept {
  Bay& bay = BayOf(word);
  try {
    std::unique_lock lock(bay.mutex);
    if (word.load(std::memory_order_relaxed) == seen) bay.wake.wait(lock);
  } catch (...) {
    // A mutex that cannot be taken: the caller looks at the word again and spins instead.
  }
}

void WakeAll(const std::atomic<uint32_t>& word) noexcept {
  Bay& bay = BayOf(word);
  try {
    const std::lock_guard lock(bay.mutex);
  } catch (...) {
    // As above: a sleeper then wakes at its next spurious wake-up at the latest.
  }
  bay.wake.notify_all();
}

}  // namespace zep
