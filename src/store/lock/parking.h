// Where the document locks' waiters sleep once they have spun long enough, in the order they
// came. A sleeper is a ParkedThread on its own stack, queued in the bay of its lock's address
// (a small process-wide table of bays, each a mutex and a queue); whoever wakes it picks it by
// lock and kind under the bay's mutex and gives it its own signal, so that a lock can wake one
// writer, or every reader whose turn came, and nobody else.
//
// The C++20 atomic wait of the Windows toolchain's library (GCC 12, without a platform wait)
// can miss a wake and sleep for ever, so neither build uses it: a bay is a std::mutex, and a
// sleeper waits on a std::condition_variable of its own.
//
// The rule that no wake is lost: a sleeper queues itself only under its bay's mutex, after
// checking there (by an exchange on the lock's word that marks it as having sleepers) that
// it must still wait; a waker that finds the mark takes the same mutex before it changes
// what the sleeper waits for. So either the sleeper's check sees the change and it does not
// sleep, or the waker finds it queued.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace zep {

// One round of a spin: tells the processor the thread is waiting, so that it yields the core's
// resources to its sibling and leaves the spun-on line alone for a moment.
inline void SpinPause() noexcept {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// What a sleeper waits for.
enum class SleeperKind : uint8_t {
  kWriter,   // a writer, for the lock to be handed to it
  kReader,   // a reader, for the turn after the writer it queued behind
  kDrainer,  // the writer that owns the lock, for the readers inside to leave
};

struct ParkedThread {
  ParkedThread(const void* lockOf, SleeperKind kindOf, uint32_t sinceOf = 0) noexcept
      : lock(lockOf), kind(kindOf), since(sinceOf) {}

  const void* lock;
  SleeperKind kind;
  // When the sleeper first went to sleep (the clock's microseconds, wrapping): a writer that
  // is woken and sleeps again keeps its place and its time.
  uint32_t since;
  // Set by the waker under the bay's mutex; the sleeper returns only once it is set.
  bool woken = false;
  // Set with it when a writer is handed the lock, not only woken to try for it.
  bool handed = false;
  ParkedThread* next = nullptr;
  std::condition_variable signal;
};

class ParkingBay {
 public:
  static ParkingBay& Of(const void* lock) noexcept;

  // The bay's mutex. Taking it can fail only by misuse; a failure is retried, so that a waker
  // never leaves a sleeper it must wake.
  std::unique_lock<std::mutex> Enter() noexcept;

  // Under the mutex: queues `sleeper` last (first when `first`) and waits until a waker
  // picks it.
  void Sleep(std::unique_lock<std::mutex>& held, ParkedThread& sleeper,
             bool first = false) noexcept;
  // Under the mutex: the first sleeper of `lock` of that kind, the next one after `after`.
  ParkedThread* First(const void* lock, SleeperKind kind) const noexcept;
  ParkedThread* Next(const ParkedThread& after) const noexcept;
  // Under the mutex: takes `sleeper` out of the queue and lets it return from Sleep.
  void Wake(ParkedThread& sleeper) noexcept;
  // Under the mutex: wakes every sleeper of `lock` of that kind. Walks the queue only when
  // sleepers of that kind are in it: a queue of a thousand writers is not walked at every
  // unlock for readers that are not there.
  void WakeEvery(const void* lock, SleeperKind kind) noexcept;

  // How many threads sleep on `lock` (tests wait for a thread to sleep by it).
  static std::size_t SleepersOf(const void* lock) noexcept;

  // Under the mutex: when a lock of this bay last handed itself to a sleeper because it was
  // owed it (the clock's microseconds, wrapping). Kept by the locks.
  uint32_t handedOnAt = 0;

 private:
  std::mutex mutex_;
  ParkedThread* head_ = nullptr;
  ParkedThread* tail_ = nullptr;
  // How many sleepers of each kind the queue holds.
  std::array<std::size_t, 3> sleepersOfKind_{};
};

}  // namespace zep
