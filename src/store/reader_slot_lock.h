// A reader-writer lock whose readers do not share one lock word. Every reading operation takes
// a document's lock; with one word, the cache line that holds it moves from core to core on
// every read of threads reading the same document, and that move costs more than the read.
// Here each thread counts itself in one of several reader slots, each on a cache line of its
// own, and only a writer looks at them all.
//
// A reader adds itself to its slot and then looks for a writer; a writer announces itself and
// then waits for the slots to empty. Both steps are sequentially consistent, so at least one
// of the two sees the other: either the reader backs off, or the writer waits for it. Writers
// queue on a mutex, which a reader that backed off also waits on, so that readers cannot keep
// a writer out. Like the standard shared mutex, a shared lock is given back by the thread
// that took it, and is not to be taken twice by one thread.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

namespace zep {

class ReaderSlotLock {
 public:
  void lock_shared() {
    std::atomic<int32_t>& slot = ThreadSlot();
    for (;;) {
      slot.fetch_add(1);
      if (!writer_.load()) return;
      slot.fetch_sub(1);
      // Wait for the writer to end, in the queue of writers rather than spinning.
      const std::lock_guard wait(writers_);
    }
  }

  bool try_lock_shared() {
    std::atomic<int32_t>& slot = ThreadSlot();
    slot.fetch_add(1);
    if (!writer_.load()) return true;
    slot.fetch_sub(1);
    return false;
  }

  void unlock_shared() { ThreadSlot().fetch_sub(1); }

  void lock() {
    writers_.lock();
    writer_.store(true);
    while (AnyReader()) std::this_thread::yield();
  }

  bool try_lock() {
    if (!writers_.try_lock()) return false;
    writer_.store(true);
    if (!AnyReader()) return true;
    writer_.store(false);
    writers_.unlock();
    return false;
  }

  void unlock() {
    writer_.store(false);
    writers_.unlock();
  }

 private:
  static constexpr std::size_t kSlots = 16;
  struct alignas(64) Slot {
    std::atomic<int32_t> readers{0};
  };

  // A thread's slot is the same in every lock: threads take slots by turns as they first read.
  std::atomic<int32_t>& ThreadSlot() {
    static std::atomic<std::size_t> handed{0};
    thread_local const std::size_t index = handed.fetch_add(1) % kSlots;
    return slots_[index].readers;
  }

  bool AnyReader() const {
    for (const Slot& slot : slots_)
      if (slot.readers.load() != 0) return true;
    return false;
  }

  std::array<Slot, kSlots> slots_;
  alignas(64) std::atomic<bool> writer_{false};
  std::mutex writers_;
};

}  // namespace zep
