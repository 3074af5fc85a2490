#include "store/lock/lock_settings.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>

#include "store/lock/parking.h"
#include "store/lock/visible_readers.h"

namespace zep {
namespace {

// One round as the locks spin it: the hint, then a look at a word.
void SpinOnce(const std::atomic<uint32_t>& word) noexcept {
  SpinPause();
  static_cast<void>(word.load(std::memory_order_relaxed));
}

// Rounds per microsecond: the best of a few timings of some tens of microseconds each (a
// timing the thread was descheduled in reads too few; none reads too many).
double MeasureRoundsPerMicrosecond() noexcept {
  using Clock = std::chrono::steady_clock;
  const std::atomic<uint32_t> word{0};
  double best = 0;
  uint32_t rounds = 256;
  for (int timing = 0; timing < 6; ++timing) {
    const auto start = Clock::now();
    for (uint32_t k = 0; k < rounds; ++k) SpinOnce(word);
    const double micros = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    if (micros < 20 && rounds < (1U << 24)) {
      rounds *= 2;  // too short to time well: this timing does not count
      --timing;
      continue;
    }
    if (micros > 0) best = std::max(best, rounds / micros);
  }
  // A clock that never moved: the rate of a hint of about 35 ns, the longest known.
  return best > 0 ? best : 30;
}

double RoundsPerMicrosecond() noexcept {
  static const double rate = MeasureRoundsPerMicrosecond();
  return rate;
}

uint32_t RoundsOf(uint32_t nanoseconds) noexcept {
  const double rounds = std::ceil(nanoseconds * RoundsPerMicrosecond() / 1000);
  return static_cast<uint32_t>(std::min(rounds, 4e9));
}

// The settings as given, and their times in rounds; the rounds are derived once the first
// time they are read, so that nothing is measured in a process whose locks never wait.
struct Timing {
  explicit Timing(const LockSettings& settings) noexcept
      : spinNanoseconds(settings.spinNanoseconds),
        soonNanoseconds(settings.soonNanoseconds),
        slotSpinNanoseconds(settings.slotSpinNanoseconds),
        writersTurnNanoseconds(settings.writersTurnNanoseconds),
        readersTurnNanoseconds(settings.readersTurnNanoseconds),
        fairAfterMicroseconds(settings.fairAfterMicroseconds) {
    Derive();
  }

  std::atomic<uint32_t> spinNanoseconds;
  std::atomic<uint32_t> soonNanoseconds;
  std::atomic<uint32_t> slotSpinNanoseconds;
  std::atomic<uint32_t> writersTurnNanoseconds;
  std::atomic<uint32_t> readersTurnNanoseconds;
  std::atomic<uint32_t> fairAfterMicroseconds;
  std::atomic<uint32_t> spinRounds{0};
  std::atomic<uint32_t> soonRounds{0};
  std::atomic<uint32_t> slotSpinRounds{0};

  void Derive() noexcept {
    spinRounds.store(RoundsOf(spinNanoseconds.load(std::memory_order_relaxed)),
                     std::memory_order_relaxed);
    soonRounds.store(RoundsOf(soonNanoseconds.load(std::memory_order_relaxed)),
                     std::memory_order_relaxed);
    slotSpinRounds.store(RoundsOf(slotSpinNanoseconds.load(std::memory_order_relaxed)),
                         std::memory_order_relaxed);
  }
};

Timing& TheTiming() noexcept {
  static Timing timing{LockSettings{}};
  return timing;
}

uint32_t PowerOfTwoAtMost(uint32_t value, uint32_t most) noexcept {
  uint32_t power = 1;
  while (power * 2 <= std::min(value, most)) power *= 2;
  return power;
}

}  // namespace

LockSettings LockSettings::Current() noexcept {
  const Timing& t = TheTiming();
  LockSettings settings;
  settings.spinNanoseconds = t.spinNanoseconds.load(std::memory_order_relaxed);
  settings.soonNanoseconds = t.soonNanoseconds.load(std::memory_order_relaxed);
  settings.slotSpinNanoseconds = t.slotSpinNanoseconds.load(std::memory_order_relaxed);
  settings.writersTurnNanoseconds = t.writersTurnNanoseconds.load(std::memory_order_relaxed);
  settings.readersTurnNanoseconds = t.readersTurnNanoseconds.load(std::memory_order_relaxed);
  settings.fairAfterMicroseconds = t.fairAfterMicroseconds.load(std::memory_order_relaxed);
  settings.tableRows = VisibleReaders::Rows();
  settings.tableColumns = VisibleReaders::Columns();
  return settings;
}

void LockSettings::Apply(const LockSettings& settings) noexcept {
  Timing& t = TheTiming();
  t.spinNanoseconds.store(settings.spinNanoseconds, std::memory_order_relaxed);
  t.soonNanoseconds.store(settings.soonNanoseconds, std::memory_order_relaxed);
  t.slotSpinNanoseconds.store(settings.slotSpinNanoseconds, std::memory_order_relaxed);
  t.writersTurnNanoseconds.store(settings.writersTurnNanoseconds, std::memory_order_relaxed);
  t.readersTurnNanoseconds.store(settings.readersTurnNanoseconds, std::memory_order_relaxed);
  t.fairAfterMicroseconds.store(settings.fairAfterMicroseconds, std::memory_order_relaxed);
  t.Derive();
  VisibleReaders::SetShape(PowerOfTwoAtMost(settings.tableRows, kMostRows),
                           PowerOfTwoAtMost(settings.tableColumns, kMostColumns));
}

namespace lock_timing {
uint32_t SpinRounds() noexcept { return TheTiming().spinRounds.load(std::memory_order_relaxed); }
uint32_t SoonRounds() noexcept { return TheTiming().soonRounds.load(std::memory_order_relaxed); }
uint32_t SlotSpinRounds() noexcept {
  return TheTiming().slotSpinRounds.load(std::memory_order_relaxed);
}
uint32_t WritersTurnNanoseconds() noexcept {
  return TheTiming().writersTurnNanoseconds.load(std::memory_order_relaxed);
}
uint32_t ReadersTurnNanoseconds() noexcept {
  return TheTiming().readersTurnNanoseconds.load(std::memory_order_relaxed);
}
uint32_t FairAfterMicroseconds() noexcept {
  return TheTiming().fairAfterMicroseconds.load(std::memory_order_relaxed);
}
}  // namespace lock_timing

}  // namespace zep
