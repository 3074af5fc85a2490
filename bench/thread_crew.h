// Threads that serve every run of a multi-threaded benchmark, started once. A host's threads
// outlive its calls, and so do these: each keeps its heap arena, its table of variables in
// the host and its row of the document locks' table of visible readers from run to run, so
// that a run on new threads would neither pay for first touches of fresh memory (the
// one-thread anchor most of all) nor have a writer look at more rows of that table run by run.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "cpu_clock.h"

namespace zepbench {

class ThreadCrew {
 public:
  using Work = std::function<void(int thread)>;
  // Runs beside the workers until `done` is set, which happens once every worker has ended.
  using Beside = std::function<void(const std::atomic<bool>& done)>;

  // `workers` threads for the work, and one more for what runs beside it.
  explicit ThreadCrew(int workers) : workers_(workers) {
    for (int t = 0; t <= workers; ++t) pool_.emplace_back([this, t] { Serve(t); });
  }
  ThreadCrew(const ThreadCrew&) = delete;
  ThreadCrew& operator=(const ThreadCrew&) = delete;

  // Runs `work(t)` on threads 0 .. threads-1 (at most the crew's workers), released together;
  // returns the wall-clock seconds from their release until the last one ends. `beside`, when
  // given, is released with them on the crew's last thread and runs until they have ended.
  double Run(int threads, const Work& work, const Beside& beside = {}) {
    const int extra = beside ? 1 : 0;
    {
      const std::lock_guard lock(mutex_);
      threads_ = threads;
      work_ = &work;
      beside_ = beside ? &beside : nullptr;
      ready_ = 0;
      finished_ = 0;
      workNs_ = 0;
      besideEnded_ = false;
      go_ = false;
      done_ = false;
      ++generation_;
    }
    wake_.notify_all();
    while (ready_ < threads + extra) std::this_thread::yield();
    const auto start = std::chrono::steady_clock::now();
    go_ = true;
    while (finished_ < threads) std::this_thread::yield();
    const auto end = std::chrono::steady_clock::now();
    done_ = true;
    while (extra != 0 && !besideEnded_) std::this_thread::yield();
    return std::chrono::duration<double>(end - start).count();
  }

  // The working threads' CPU nanoseconds in the last run.
  double WorkNanoseconds() const { return static_cast<double>(workNs_.load()); }

 private:
  void Serve(int t) {
    uint64_t seen = 0;
    for (;;) {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return generation_ != seen; });
      seen = generation_;
      const bool works = t < threads_;
      const bool besides = t == workers_ && beside_ != nullptr;
      lock.unlock();
      if (!works && !besides) continue;
      ready_++;
      while (!go_) std::this_thread::yield();
      if (works) {
        const double start = ThreadNanoseconds();
        (*work_)(t);
        workNs_ += static_cast<int64_t>(ThreadNanoseconds() - start);
        finished_++;
      } else {
        (*beside_)(done_);
        besideEnded_ = true;
      }
    }
  }

  const int workers_;
  std::mutex mutex_;
  std::condition_variable wake_;
  uint64_t generation_ = 0;
  int threads_ = 0;
  const Work* work_ = nullptr;
  const Beside* beside_ = nullptr;
  std::atomic<int> ready_{0};
  std::atomic<int> finished_{0};
  std::atomic<int64_t> workNs_{0};
  std::atomic<bool> go_{false};
  std::atomic<bool> done_{false};
  std::atomic<bool> besideEnded_{false};
  std::vector<std::thread> pool_;
};

// A crew of `workers` for the whole process, never destroyed: its threads serve until the
// process ends. Every call must give the same number.
inline ThreadCrew& CrewOf(int workers) {
  static ThreadCrew* crew = new ThreadCrew(workers);
  return *crew;
}

}  // namespace zepbench
