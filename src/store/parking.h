// Sleeping until a word changes, for locks whose waiters have spun long enough. The C++20
// atomic wait of the Windows toolchain's library (GCC 12, without a platform wait) can miss a
// wake and sleep for ever, so both builds park on a small table of mutexes and condition
// variables, hashed by the word's address; only the sleeping path comes here.
#pragma once

#include <atomic>
#include <cstdint>

namespace zep {

// Returns once `word` may no longer hold `seen` (early returns are possible).
void ParkWhile(const std::atomic<uint32_t>& word, uint32_t seen) noexcept;

// Wakes every thread parked on `word`; call it after changing the word.
void WakeAll(const std::atomic<uint32_t>& word) noexcept;

// One round of a spin: tells the processor the thread is waiting, so that it yields the core's
// resources to its sibling and leaves the spun-on line alone for a moment.
inline void SpinPause() noexcept {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

}  // namespace zep
