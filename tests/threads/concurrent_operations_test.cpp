// Operations called from several host threads at once, in record mode, on shared and own
// documents. The store's lock serialises the bodies; requests travel in per-call blocks.
// Run under ThreadSanitizer by the tsan preset.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "abi/host_abi.h"
#include "abi/records.h"
#include "thread_records.h"
#include "zephost.h"

namespace {

using zepthreads::TextHandle;

// A registered operation's runner; null when there is none.
zephost::RunnerFunction RunnerOf(const zephost::Host& host, const std::string& name) {
  const auto runners = zepthreads::RunnersOf(host);
  const auto found = runners.find(name);
  return found == runners.end() ? nullptr : found->second;
}

TEST(Threads, OperationsFromEightThreadsInRecordMode) {
  zephost::Host host;
  host.AttachModule(&ZEPMain);
  ASSERT_TRUE(host.RecordMode());
  ASSERT_EQ(host.Run("JSONZEP_Release /A"), 0);
  ASSERT_EQ(host.Run("JSONZEP_Parse \"{\\\"shared\\\": [1, 2, 3]}\""), 0);
  const double shared = *host.GetNumber("V_Value");

  const auto parse = RunnerOf(host, "JSONZEP_Parse");
  const auto dump = RunnerOf(host, "JSONZEP_Dump");
  const auto release = RunnerOf(host, "JSONZEP_Release");
  const auto fresh = RunnerOf(host, "JSONZEP_New");
  ASSERT_TRUE(parse && dump && release && fresh);

  constexpr int kThreads = 8;
  constexpr int kRounds = 200;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const std::string text = "[" + std::to_string(t) + ", {\"k\": \"v\"}]";
      for (int round = 0; round < kRounds; ++round) {
        zep::ParseRecord p{};
        p.jsonStr.given = 1;
        p.jsonStr.value = TextHandle(text);
        if (parse(&p) != 0) failures++;
        DisposeHandle(p.jsonStr.value);

        zep::DumpRecord d{};
        d.jsonId.given = 1;
        d.jsonId.value = shared;
        if (dump(&d) != 0) failures++;

        zep::NewRecord n{};
        if (fresh(&n) != 0) failures++;

        // An id that no thread owns: every call fails the same clean way.
        zep::ReleaseRecord r{};
        r.q.given = 1;
        r.jsonId.given = 1;
        r.jsonId.word = 1;
        r.jsonId.value = 1e15;
        if (release(&r) != 10005) failures++;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);

  // Every parse and every new document got an id of its own.
  ASSERT_EQ(host.Run("JSONZEP_New"), 0);
  EXPECT_EQ(*host.GetNumber("V_Value"), shared + 2 * kThreads * kRounds + 1);
  ASSERT_EQ(host.Run("JSONZEP_Dump /IND=-1 " + std::to_string(static_cast<int64_t>(shared))), 0);
  EXPECT_EQ(*host.GetString("S_Value"), "{\"shared\":[1,2,3]}");
  ASSERT_EQ(host.Run("JSONZEP_Release /A"), 0);
  EXPECT_EQ(host.LiveHandles(), 0u);
  EXPECT_FALSE(host.ProtocolFaults()) << host.History();
}

// Threads that come, dump and end, round after round, as a host's worker threads do. In the
// Windows build an object a thread keeps for itself with a destructor (a dump buffer, say) was
// freed by the C runtime as the thread ended in a way that corrupted the heap: under Wine this
// test crashed in the heap's own code in about half of its runs (300 rounds).
TEST(Threads, ThreadsThatDumpAndEndLeaveTheHeapSound) {
  zephost::Host host;
  host.AttachModule(&ZEPMain);
  ASSERT_EQ(host.Run("JSONZEP_Release /A"), 0);
  ASSERT_EQ(host.Run("JSONZEP_Parse \"{\\\"a\\\": [1, 2, 3], \\\"b\\\": \\\"text\\\"}\""), 0);
  const double doc = *host.GetNumber("V_Value");
  const auto dump = RunnerOf(host, "JSONZEP_Dump");
  ASSERT_TRUE(dump);

  constexpr int kThreads = 8;
  constexpr int kRounds = 600;
  std::atomic<int> failures{0};
  for (int round = 0; round < kRounds; ++round) {
    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&] {
        zep::DumpRecord d{};
        d.jsonId.given = 1;
        d.jsonId.value = doc;
        if (dump(&d) != 0) failures++;
      });
    }
    for (auto& thread : threads) thread.join();
  }
  EXPECT_EQ(failures.load(), 0);
  ASSERT_EQ(host.Run("JSONZEP_Dump /IND=-1 " + std::to_string(static_cast<int64_t>(doc))), 0);
  EXPECT_EQ(*host.GetString("S_Value"), "{\"a\":[1,2,3],\"b\":\"text\"}");
  ASSERT_EQ(host.Run("JSONZEP_Release /A"), 0);
  EXPECT_EQ(host.LiveHandles(), 0u);
  EXPECT_FALSE(host.ProtocolFaults()) << host.History();
}

}  // namespace
