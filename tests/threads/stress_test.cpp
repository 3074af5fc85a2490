// Eight host threads at once in record mode, and sixteen in legacy mode, each running a mixed round
// of operations on two shared documents and on documents of its own: values and waves in, values,
// keys, shapes and waves out, trees added and removed, failures on purpose. The runners are called
// directly with records, as the host does, so that nothing of the host's command line is in
// between. Afterwards every thread's part of the shared document must hold exactly what that thread
// put there last, and every destination wave the shape it must have. Run under
// ThreadSanitizer by the tsan preset.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "abi/host_abi.h"
#include "abi/records.h"
#include "thread_records.h"
#include "waves.h"
#include "zephost.h"

namespace {

constexpr int kRounds = 60;

using zepthreads::Destination;
using zepthreads::String;
using zepthreads::Text;

zep::NumberParam Number(double x) { return {1, x, 0}; }

class StressHost {
 public:
  explicit StressHost(bool records) : host_(Settings(records)) {
    host_.AttachModule(&ZEPMain);
    for (const auto& op : host_.Operations()) runners_.push_back({op.parsed.name, op.runner});
  }
  zephost::Host& Host() { return host_; }
  zephost::RunnerFunction Runner(const std::string& name) const {
    for (const auto& [n, r] : runners_) {
      if (n == name) return r;
    }
    return nullptr;
  }

 private:
  static zephost::HostSettings Settings(bool records) {
    zephost::HostSettings settings;
    settings.acceptRecords = records;
    return settings;
  }
  zephost::Host host_;
  std::vector<std::pair<std::string, zephost::RunnerFunction>> runners_;
};

void RunMixedOperations(bool records, int threadCount) {
  StressHost sh(records);
  zephost::Host& host = sh.Host();
  ASSERT_EQ(host.RecordMode(), records);
  ASSERT_EQ(host.Run("JSONZEP_Release /A"), 0);
  ASSERT_EQ(host.Run("JSONZEP_Parse \"{\\\"list\\\": [1, 2, 3], \\\"fixed\\\": \\\"x\\\"}\""), 0);
  const double shared = *host.GetNumber("V_Value");
  ASSERT_EQ(host.Run("JSONZEP_Parse \"[[1, 2, 3], [4, 5], [6]]\""), 0);
  const double ragged = *host.GetNumber("V_Value");
  ASSERT_EQ(host.Run("make /T=f64 /N=(3,2) win = {1, 2, 3, 4, 5, 6}"), 0);
  ASSERT_EQ(host.Run("make /T=i64 /N=(1) wl = {-9223372036854775808}"), 0);
  ASSERT_EQ(host.Run("make /T=text /N=(2) wt = {\"a\", \"b\"}"), 0);
  ASSERT_EQ(host.Run("make /T=f32c /N=(2) wc = {1, -1, 2, -2}"), 0);
  WaveHandle waves[] = {reinterpret_cast<WaveHandle>(host.FindWave("win")->Handle()),
                        reinterpret_cast<WaveHandle>(host.FindWave("wt")->Handle()),
                        reinterpret_cast<WaveHandle>(host.FindWave("wc")->Handle())};
  const auto int64Wave = reinterpret_cast<WaveHandle>(host.FindWave("wl")->Handle());
  std::vector<double> own;
  for (int t = 0; t < threadCount; ++t) {
    // Values go only into existing containers: each thread's object is made here.
    ASSERT_EQ(host.Run("JSONZEP_AddTree /T=0 " + std::to_string(static_cast<int64_t>(shared)) +
                       ", \"/t" + std::to_string(t) + "\""),
              0);
    ASSERT_EQ(host.Run("JSONZEP_Parse \"{\\\"thread\\\": " + std::to_string(t) + "}\""), 0);
    own.push_back(*host.GetNumber("V_Value"));
  }

  const auto addValue = sh.Runner("JSONZEP_AddValue");
  const auto getValue = sh.Runner("JSONZEP_GetValue");
  const auto getKeys = sh.Runner("JSONZEP_GetKeys");
  const auto getShape = sh.Runner("JSONZEP_GetMaxArraySize");
  const auto getType = sh.Runner("JSONZEP_GetType");
  const auto getSize = sh.Runner("JSONZEP_GetArraySize");
  const auto remove = sh.Runner("JSONZEP_Remove");
  const auto addTree = sh.Runner("JSONZEP_AddTree");
  const auto dump = sh.Runner("JSONZEP_Dump");
  const auto parse = sh.Runner("JSONZEP_Parse");
  const auto release = sh.Runner("JSONZEP_Release");
  ASSERT_TRUE(addValue && getValue && getKeys && getShape && getType && getSize && remove &&
              addTree && dump && parse && release);

  std::atomic<int64_t> operations{0};
  std::atomic<int> failures{0};
  std::mutex firstMismatchMutex;
  std::string firstMismatch;
  auto expect = [&](int32_t result, int32_t wanted, int line = __builtin_LINE()) {
    ++operations;
    if (result == wanted) return;
    if (++failures == 1) {
      std::lock_guard lock(firstMismatchMutex);
      firstMismatch = "line " + std::to_string(line) + ": result " + std::to_string(result) +
                      " instead of " + std::to_string(wanted);
    }
  };

  std::vector<std::thread> threads;
  threads.reserve(static_cast<std::size_t>(threadCount));
  for (int t = 0; t < threadCount; ++t) {
    threads.emplace_back([&, t] {
      const std::string mine = "/t" + std::to_string(t);
      for (int round = 0; round < kRounds; ++round) {
        {  // a number, put in place of the last round's
          Text path(mine + "/n");
          zep::AddValueRecord r{};
          r.o.given = 1;
          r.num = Number(round);
          r.jsonId = Number(shared);
          r.jsonPath = String(path);
          expect(addValue(&r), 0);
        }
        for (int k = 0; k < 3; ++k) {  // a numeric, a text and a complex wave
          Text path(mine + "/w" + std::to_string(k));
          zep::AddValueRecord r{};
          r.o.given = 1;
          r.wave.given = 1;
          r.wave.value = waves[k];
          r.jsonId = Number(shared);
          r.jsonPath = String(path);
          // Complex waves are refused as nested arrays; the document stays as it was.
          expect(addValue(&r), k == 2 ? 10011 : 0);
        }
        {  // a 64-bit integer from a one-point wave
          Text path(mine + "/l");
          zep::AddValueRecord r{};
          r.o.given = 1;
          r.waveI64.given = 1;
          r.waveI64.value = int64Wave;
          r.jsonId = Number(shared);
          r.jsonPath = String(path);
          expect(addValue(&r), 0);
        }
        {  // without /O the same place is taken: refused, the document unchanged
          Text path(mine + "/n");
          zep::AddValueRecord r{};
          r.q.given = 1;
          r.intIn = Number(1);
          r.jsonId = Number(shared);
          r.jsonPath = String(path);
          expect(addValue(&r), 10008);
        }
        {
          Text path(mine + "/n");
          zep::GetValueRecord r{};
          r.v.given = 1;
          r.jsonId = Number(shared);
          r.jsonPath = String(path);
          expect(getValue(&r), 0);
        }
        {
          Text path(mine + "/w0");
          zep::GetValueRecord r{};
          r.wave = Destination("d" + std::to_string(t));
          r.jsonId = Number(shared);
          r.jsonPath = String(path);
          expect(getValue(&r), 0);
        }
        {
          Text path(mine + "/w1");
          zep::GetValueRecord r{};
          r.twav = Destination("dt" + std::to_string(t));
          r.jsonId = Number(shared);
          r.jsonPath = String(path);
          expect(getValue(&r), 0);
        }
        {
          Text path(mine);
          zep::GetKeysRecord r{};
          r.jsonId = Number(shared);
          r.jsonPath = String(path);
          r.dest = Destination("k" + std::to_string(t));
          expect(getKeys(&r), 0);
        }
        {
          Text path("");
          zep::GetMaxArraySizeRecord r{};
          r.jsonId = Number(ragged);
          r.jsonPath = String(path);
          r.dest = Destination("s" + std::to_string(t));
          expect(getShape(&r), 0);
        }
        {
          Text path("/list");
          zep::PathRecord r{};
          r.jsonId = Number(shared);
          r.jsonPath = String(path);
          expect(getType(&r), 0);
          expect(getSize(&r), 0);
        }
        {
          zep::DumpRecord r{};
          r.ind = Number(round % 3 - 1);
          r.jsonId = Number(shared);
          expect(dump(&r), 0);
        }
        {  // a string put in and taken out again
          Text path(mine + "/tmp");
          Text value("round " + std::to_string(round));
          zep::AddValueRecord a{};
          a.text = String(value);
          a.jsonId = Number(shared);
          a.jsonPath = String(path);
          expect(addValue(&a), 0);
          zep::PathRecord r{};
          r.jsonId = Number(shared);
          r.jsonPath = String(path);
          expect(remove(&r), 0);
        }
        {  // a document parsed on this thread (its id is lost: V_Value is one host variable)
          Text text("{\"round\": " + std::to_string(round) + "}");
          zep::ParseRecord p{};
          p.jsonStr = String(text);
          expect(parse(&p), 0);
        }
        {  // the thread's own document: a tree added and removed, then copied into the shared one
          Text path("/r/" + std::to_string(round));
          zep::AddTreeRecord a{};
          a.type = Number(1);
          a.jsonId = Number(own[t]);
          a.jsonPath = String(path);
          expect(addTree(&a), 0);
          zep::PathRecord r{};
          r.jsonId = Number(own[t]);
          r.jsonPath = String(path);
          expect(remove(&r), 0);
          Text into(mine + "/copy");
          zep::AddValueRecord j{};
          j.o.given = 1;
          j.join = Number(own[t]);
          j.jsonId = Number(shared);
          j.jsonPath = String(into);
          expect(addValue(&j), 0);
        }
        {  // an id nobody owns fails the same clean way every time
          zep::ReleaseRecord r{};
          r.q.given = 1;
          r.jsonId = {1, 1e15, 1};
          expect(release(&r), 10005);
        }
        {
          Text path(mine + "/tree/a/b");
          zep::AddTreeRecord r{};
          r.type = Number(0);
          r.jsonId = Number(shared);
          r.jsonPath = String(path);
          expect(addTree(&r), 0);  // an existing tree is walked, not refused
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0) << firstMismatch;
  std::printf("thread stress: %lld operations on %d threads\n",
              static_cast<long long>(operations.load()), threadCount);

  ASSERT_EQ(host.Run("JSONZEP_Dump /IND=-1 " + std::to_string(static_cast<int64_t>(shared))), 0);
  const nlohmann::json doc = nlohmann::json::parse(*host.GetString("S_Value"));
  EXPECT_EQ(doc["list"], nlohmann::json::parse("[1,2,3]"));
  for (int t = 0; t < threadCount; ++t) {
    const nlohmann::json& part = doc["t" + std::to_string(t)];
    EXPECT_EQ(part["n"], kRounds - 1) << t;
    EXPECT_EQ(part["w0"], nlohmann::json::parse("[[1,4],[2,5],[3,6]]")) << t;
    EXPECT_EQ(part["w1"], nlohmann::json::parse("[\"a\",\"b\"]")) << t;
    EXPECT_EQ(part["l"], INT64_MIN) << t;
    EXPECT_FALSE(part.contains("tmp")) << t;
    EXPECT_EQ(part["copy"],
              nlohmann::json::parse("{\"r\": {}, \"thread\": " + std::to_string(t) + "}"))
        << t;
    const auto header = [&](const std::string& name) {
      const std::string text = host.WaveText(name);
      return text.substr(0, text.find('\n'));
    };
    EXPECT_EQ(header("d" + std::to_string(t)),
              "wave root:d" + std::to_string(t) + " type f64 dims 3x2");
    EXPECT_EQ(header("dt" + std::to_string(t)),
              "wave root:dt" + std::to_string(t) + " type text dims 2");
    EXPECT_EQ(header("s" + std::to_string(t)),
              "wave root:s" + std::to_string(t) + " type i64 dims 2");
  }
  ASSERT_EQ(host.Run("JSONZEP_Release /A"), 0);
  EXPECT_EQ(host.LiveHandles(), 0u);
  EXPECT_EQ(host.LivePointers(), 0u);
  EXPECT_FALSE(host.ProtocolFaults()) << host.History();
}

TEST(ThreadStress, MixedOperationsOnSharedDocumentsFromEightThreads) {
  RunMixedOperations(true, 8);
}

// Every request through the one host record: each operation keeps it until it is done.
TEST(ThreadStress, MixedOperationsOnSharedDocumentsFromSixteenThreadsInLegacyMode) {
  RunMixedOperations(false, 16);
}

}  // namespace
