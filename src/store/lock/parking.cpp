/*
 * Puts threads to sleep and wakes them by lock address, using a fixed array of bays, each with one
 * mutex and one linked queue. A thread enters the bay of its lock and sleeps there on its own
 * queue node; a waker holding the same mutex finds that node, unlinks it and signals it. Since
 * locks can share a bay, searches compare both lock and kind.
 */
#include "store/lock/parking.h"

#include <array>
#include <system_error>
#include <thread>

namespace zep {
namespace {

struct alignas(64) AlignedBay {
  ParkingBay bay;
};

// Locks that share a bay share its mutex and its queue, which only costs a longer walk.
constexpr std::size_t kBays = 64;

std::array<AlignedBay, kBays>& Bays() noexcept {
  static std::array<AlignedBay, kBays> bays;
  return bays;
}

}  // namespace

ParkingBay& ParkingBay::Of(const void* lock) noexcept {
  const auto address = reinterpret_cast<uintptr_t>(lock);
  // Addresses in the same 64-byte block share a bay: 0x1000 and 0x1038 both give 64 % 64 = 0,
  // while 0x1040 gives 65 % 64 = 1.
  return Bays()[(address >> 6) % kBays].bay;
}

std::unique_lock<std::mutex> ParkingBay::Enter() noexcept {
  for (;;) {
    try {
      return std::unique_lock(mutex_);
    } catch (const std::system_error&) {
      // An exception leaving this noexcept function would end the process, so a failed lock is
      // retried.
      std::this_thread::yield();
    }
  }
}

void ParkingBay::Sleep(std::unique_lock<std::mutex>& held, ParkedThread& sleeper,
                       bool first) noexcept {
  if (first) {
    sleeper.next = head_;
    head_ = &sleeper;
    if (tail_ == nullptr) tail_ = &sleeper;
  } else if (tail_ == nullptr) {
    head_ = tail_ = &sleeper;
  } else {
    tail_->next = &sleeper;
    tail_ = &sleeper;
  }
  // The mutex is first released inside the wait below, so whoever enters next finds the sleeper
  // already queued and counted.
  ++sleepersOfKind_[static_cast<std::size_t>(sleeper.kind)];
  // The waker signals under the mutex, so the sleeper's signal outlives its use.
  while (!sleeper.woken) sleeper.signal.wait(held);
}

ParkedThread* ParkingBay::First(const void* lock, SleeperKind kind) const noexcept {
  ParkedThread* sleeper = head_;
  while (sleeper != nullptr && (sleeper->lock != lock || sleeper->kind != kind)) {
    sleeper = sleeper->next;
  }
  return sleeper;
}

ParkedThread* ParkingBay::Next(const ParkedThread& after) const noexcept {
  ParkedThread* sleeper = after.next;
  while (sleeper != nullptr && (sleeper->lock != after.lock || sleeper->kind != after.kind)) {
    sleeper = sleeper->next;
  }
  return sleeper;
}

// The sleeper must be in this bay's queue, as the walk has no check for its end.
void ParkingBay::Wake(ParkedThread& sleeper) noexcept {
  ParkedThread* before = nullptr;
  for (ParkedThread* s = head_; s != &sleeper; s = s->next) before = s;
  (before == nullptr ? head_ : before->next) = sleeper.next;
  if (tail_ == &sleeper) tail_ = before;
  sleeper.next = nullptr;
  --sleepersOfKind_[static_cast<std::size_t>(sleeper.kind)];
  sleeper.woken = true;
  sleeper.signal.notify_one();
}

void ParkingBay::WakeEvery(const void* lock, SleeperKind kind) noexcept {
  // The count covers the whole bay, so zero spares the walk for any lock.
  if (sleepersOfKind_[static_cast<std::size_t>(kind)] == 0) return;
  ParkedThread* before = nullptr;
  ParkedThread* s = head_;
  while (s != nullptr) {
    ParkedThread* const next = s->next;
    if (s->lock == lock && s->kind == kind) {
      (before == nullptr ? head_ : before->next) = next;
      if (tail_ == s) tail_ = before;
      s->next = nullptr;
      --sleepersOfKind_[static_cast<std::size_t>(kind)];
      s->woken = true;
      s->signal.notify_one();
    } else {
      before = s;
    }
    s = next;
  }
}

// Enters the bay itself, so the caller must not already hold its mutex.
std::size_t ParkingBay::SleepersOf(const void* lock) noexcept {
  ParkingBay& bay = Of(lock);
  const std::unique_lock held = bay.Enter();
  std::size_t count = 0;
  for (const ParkedThread* s = bay.head_; s != nullptr; s = s->next) count += s->lock == lock;
  return count;
}

}  // namespace zep
