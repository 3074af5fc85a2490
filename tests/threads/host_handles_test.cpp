// The host's handles made, sized, resized and disposed from many threads at once: the table
// keeps its checks (a handle disposed twice, one it never made, the handles left alive, each
// command's own leaks) while threads work on it side by side. Run under ThreadSanitizer by
// the tsan preset.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "abi/host_abi.h"
#include "zephost.h"

namespace {

constexpr int kThreads = 8;

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(HostHandles, ChecksHoldWithEightThreadsAtOnce) {
  zephost::Host host;
  constexpr int kRounds = 2000;
  constexpr int kTwiceEvery = 100;  // a handle disposed a second time once in so many rounds
  std::atomic<int> wrong{0};
  std::vector<std::vector<Handle>> kept(kThreads);
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const char mark = static_cast<char>('a' + t);
      for (int round = 0; round < kRounds; ++round) {
        const int64_t size = 1 + round % 64;
        Handle h = NewHandle(size);
        if (h == nullptr) {
          ++wrong;
          continue;
        }
        std::memset(*h, mark, static_cast<size_t>(size));
        SetHandleSize(h, 2 * size);
        if (MemError() != 0 || GetHandleSize(h) != 2 * size || (*h)[size - 1] != mark) ++wrong;
        void* p = NewPtr(16);
        DisposePtr(p);
        DisposeHandle(h);
        // A handle the host never made, disposed: while threads make handles, a handle
        // disposed twice could already be another thread's new one (a shared heap, as under
        // Wine, gives the block out again at once), so that case is shown below, alone.
        int local = 0;
        if (round % kTwiceEvery == 0) DisposeHandle(reinterpret_cast<Handle>(&local));
        if (GetHandleSize(reinterpret_cast<Handle>(&local)) >= 0) ++wrong;
      }
      for (int k = 0; k <= t; ++k) kept[static_cast<size_t>(t)].push_back(NewHandle(8));
    });
  }
  for (auto& th : threads) th.join();
  // Disposed twice, with no thread making handles meanwhile: the second is refused.
  Handle twice = NewHandle(4);
  DisposeHandle(twice);
  DisposeHandle(twice);
  EXPECT_EQ(wrong.load(), 0);
  const size_t refusals = size_t{kThreads * kRounds / kTwiceEvery} + 1;
  EXPECT_EQ(Count(host.History(), "!! host: DisposeHandle of an unknown handle\n"), refusals);
  EXPECT_EQ(host.History().size(),
            refusals * std::string("!! host: DisposeHandle of an unknown handle\n").size());
  // Thread t kept t + 1 handles; another thread disposes them, as a module disposes the
  // handles a host made.
  EXPECT_EQ(host.LiveHandles(), size_t{kThreads * (kThreads + 1) / 2});
  EXPECT_EQ(host.LivePointers(), 0u);
  for (const auto& handles : kept)
    for (Handle h : handles) DisposeHandle(h);
  EXPECT_EQ(host.LiveHandles(), 0u);
}

// Commands on several threads, each string parameter in a handle the host makes and disposes
// around the call, beside threads that hold handles of their own all along: no command is
// charged with the others' handles, and none is left when all have ended.
TEST(HostHandles, CommandsOnThreadsAreChargedOnlyTheirOwnHandles) {
  zephost::Host host;
  host.AttachModule(&ZEPMain);
  ASSERT_TRUE(host.RecordMode());
  ASSERT_EQ(host.Run("JSONZEP_Parse \"{\\\"a\\\": {\\\"b\\\": [1, 2, {\\\"c\\\": true}]}}\""), 0);
  const std::string id = std::to_string(static_cast<int>(*host.GetNumber("V_Value")));
  const size_t historyBefore = host.History().size();

  constexpr int kCommands = 200;
  std::atomic<int> failed{0};
  std::atomic<int> running{kThreads / 2};
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int t = 0; t < kThreads / 2; ++t) {
    threads.emplace_back([&] {
      for (int k = 0; k < kCommands; ++k) {
        if (host.Run("JSONZEP_GetType " + id + ", \"/a/b/2/c\"") != 0) ++failed;
      }
      --running;
    });
  }
  for (int t = 0; t < kThreads / 2; ++t) {
    threads.emplace_back([&] {
      std::vector<Handle> held;
      while (running > 0) {
        held.push_back(NewHandle(4));
        if (held.size() == 64) {
          for (Handle h : held) DisposeHandle(h);
          held.clear();
        }
      }
      for (Handle h : held) DisposeHandle(h);
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failed.load(), 0);
  const std::string added = host.History().substr(historyBefore);
  EXPECT_EQ(Count(added, "• JSONZEP_GetType"), size_t{kThreads / 2} * kCommands);
  EXPECT_EQ(Count(added, "\n"), size_t{kThreads / 2} * kCommands) << "only the echoes";
  EXPECT_FALSE(host.ProtocolFaults());
  EXPECT_EQ(host.LiveHandles(), 0u);
  EXPECT_EQ(host.LivePointers(), 0u);
}

}  // namespace
