// Sixteen host threads at once, in each calling mode of the host, every operation among them,
// failing calls and /Z calls included. Each thread runs the same script of its own documents
// and destination waves. What every call sends the host (output variables, notices) is
// caught on its way to the host, per thread, and must be exactly what the same script sends
// when the threads run one after the other. In legacy mode every request travels through the
// one host record, so this is what shows that an operation keeps the record to itself until
// it has sent everything. Run under ThreadSanitizer by the tsan preset.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "abi/host_abi.h"
#include "abi/records.h"
#include "thread_records.h"
#include "zephost.h"

namespace {

constexpr int kThreads = 16;
constexpr int kRounds = 6;
constexpr uint32_t kTicksBetweenWarnings = 3600;

// The host's clock, carried from one test to the next: the module remembers its last warning.
uint32_t gHostTicks = 0;

// On Windows the module shows its warning with the system's own message box, which the host
// neither plays nor sees: there the clock stays at the start, and no warning falls due.
#ifdef _WIN32
constexpr bool kHostShowsWarnings = false;
#else
constexpr bool kHostShowsWarnings = true;
#endif

// ---- What each thread sends the host ----

struct ThreadLog {
  std::vector<std::string> lines;
  bool creating = false;  // the call running issues a new id
  double newId = 0;       // the id it was given
  std::vector<double> ids;
};
thread_local ThreadLog* tLog = nullptr;

void** gRecordHandle = nullptr;

std::string NumberText(double x) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", x);
  return text;
}

void LogRequest(const zepthreads::SentRequest& request) {
  namespace code = zephost::request;
  ThreadLog& log = *tLog;
  if (request.code == code::kSetNumericVariable) {
    const std::string name = request.Text(0);
    const double value = request.Number(1);
    if (log.creating && name == "V_Value") {
      // Ids depend on the order in which threads come: the thread keeps its own.
      log.newId = value;
      log.ids.push_back(value);
      log.lines.push_back(name + " = new id");
    } else {
      log.lines.push_back(name + " = " + NumberText(value));
    }
  } else if (request.code == code::kSetStringVariable) {
    log.lines.push_back(std::string(request.Text(0)) + " = \"" + request.Text(1) + "\"");
  } else if (request.code == code::kPrintNotice) {
    std::string text = request.Text(0);
    const std::string invalid = "Invalid JSON id: ";
    if (text.rfind(invalid, 0) == 0) {
      const double id = std::strtod(text.c_str() + invalid.size(), nullptr);
      const auto own = std::find(log.ids.begin(), log.ids.end(), id);
      if (own != log.ids.end()) text = invalid + "own id " + std::to_string(own - log.ids.begin());
    }
    log.lines.push_back("notice " + text);
  }
}

// Stands in the host record for the host's callback entry and hands every request on.
void Intercept(void* arg) {
  if (tLog != nullptr) LogRequest(zepthreads::RequestOf(arg, gRecordHandle));
  zephost::Host::CallbackEntry(arg);
}

// ---- Records as the host fills them ----

using zepthreads::Destination;
using zepthreads::String;
using zepthreads::Text;

zep::NumberParam Number(double x) { return {1, x, 1}; }
zep::NumberParam Flag() { return {1, 0, 0}; }

struct Mode {
  const char* name;
  bool records;
  zephost::WaveLayout waves;
};

class LikeOneThread : public testing::TestWithParam<Mode> {
 protected:
  void SetUp() override {
    zephost::HostSettings settings;
    settings.acceptRecords = GetParam().records;
    settings.waveLayout = GetParam().waves;
    host_ = std::make_unique<zephost::Host>(settings);
    host_->AttachModule(&ZEPMain);
    ASSERT_EQ(host_->RecordMode(), GetParam().records);
    // Long after start-up, and after the last warning: the warning of an entry used off the
    // main thread is due, and every thread that meets one tries to show it.
    if (kHostShowsWarnings) gHostTicks += 1u << 20;
    host_->SetTickCount(gHostTicks);
    for (const auto& op : host_->Operations()) runners_.push_back({op.parsed.name, op.runner});
    gRecordHandle = host_->RecordHandle();
    host_->InterposeCallback(&Intercept);

    ASSERT_EQ(host_->Run("JSONZEP_Release /A"), 0);
    ASSERT_EQ(host_->Run("JSONZEP_Parse \"[[1, 2, 3], [4, 5], [6]]\""), 0);
    ragged_ = *host_->GetNumber("V_Value");
    ASSERT_EQ(host_->Run("make /T=f64 /N=(3,2) win = {1, 2, 3, 4, 5, 6}"), 0);
    ASSERT_EQ(host_->Run("make /T=i64 /N=(1) wl = {-9223372036854775808}"), 0);
    ASSERT_EQ(host_->Run("make /T=text /N=(2) wt = {\"a\", \"b/~\"}"), 0);
    ASSERT_EQ(host_->Run("make /T=f32c /N=(2) wc = {1, -1, 2, -2}"), 0);
    numeric_ = WaveOf("win");
    int64_ = WaveOf("wl");
    text_ = WaveOf("wt");
    complex_ = WaveOf("wc");
  }

  void TearDown() override {
    ASSERT_EQ(host_->Run("JSONZEP_Release /A"), 0);
    EXPECT_EQ(host_->LiveHandles(), 0u);
    EXPECT_EQ(host_->LivePointers(), 0u);
    EXPECT_FALSE(host_->ProtocolFaults()) << host_->History();
    host_.reset();
  }

  WaveHandle WaveOf(const std::string& name) {
    return reinterpret_cast<WaveHandle>(host_->FindWave(name)->Handle());
  }

  zephost::RunnerFunction Runner(const std::string& name) const {
    for (const auto& [n, r] : runners_) {
      if (n == name) return r;
    }
    ADD_FAILURE() << "no runner " << name;
    return nullptr;
  }

  // Calls a runner with a record and writes down its result after what it sent.
  template <typename Record>
  void Call(ThreadLog& log, const char* op, Record& record, bool creating = false) {
    log.creating = creating;
    const int32_t result = Runner(op)(&record);
    log.creating = false;
    log.lines.push_back(std::string(op) + " -> " + std::to_string(result));
  }

  // One thread's script: documents of its own, made, filled, read, dumped and released, and
  // calls that fail on purpose.
  void Script(int t, ThreadLog& log) {
    const std::string n = std::to_string(t);
    for (int round = 0; round < kRounds; ++round) {
      zep::NewRecord fresh{};
      Call(log, "JSONZEP_New", fresh, true);
      const double empty = log.newId;
      Text source("{\"thread\": " + n + ", \"list\": [1, 2, 3], \"s\": \"x\"}");
      zep::ParseRecord parse{};
      parse.jsonStr = String(source);
      Call(log, "JSONZEP_Parse", parse, true);
      const double doc = log.newId;

      Text nPath("/n");
      Text keyPath("/a~1b");
      Text wPath("/w");
      Text wtPath("/wt");
      Text wcPath("/wc");
      Text lPath("/l");
      Text sPath("/s");
      Text listPath("/list");
      Text missingPath("/missing");
      Text root("");
      Text treePath("/tree/a/b");
      Text value("round " + std::to_string(round) + " of " + n);
      {
        zep::AddValueRecord r{};
        r.o.given = 1;
        r.num = Number(round + t / 16.0);
        r.jsonId = Number(doc);
        r.jsonPath = String(nPath);
        Call(log, "JSONZEP_AddValue", r);
      }
      {
        zep::AddValueRecord r{};
        r.text = String(value);
        r.jsonId = Number(doc);
        r.jsonPath = String(keyPath);
        Call(log, "JSONZEP_AddValue", r);
      }
      const std::pair<Text*, WaveHandle> waves[] = {
          {&wPath, numeric_}, {&wtPath, text_}, {&wcPath, complex_}};
      for (const auto& [path, wave] : waves) {  // the complex one is refused
        zep::AddValueRecord r{};
        r.wave = {1, wave, 0};
        r.jsonId = Number(doc);
        r.jsonPath = String(*path);
        Call(log, "JSONZEP_AddValue", r);
      }
      {
        zep::AddValueRecord r{};
        r.z = Flag();
        r.waveI64 = {1, int64_, 0};
        r.jsonId = Number(doc);
        r.jsonPath = String(lPath);
        Call(log, "JSONZEP_AddValue", r);
      }
      {  // taken without /O
        zep::AddValueRecord r{};
        r.intIn = Number(1);
        r.jsonId = Number(doc);
        r.jsonPath = String(nPath);
        Call(log, "JSONZEP_AddValue", r);
      }
      {
        zep::AddTreeRecord r{};
        r.type = Number(0);
        r.jsonId = Number(doc);
        r.jsonPath = String(treePath);
        Call(log, "JSONZEP_AddTree", r);
      }
      {
        zep::AddValueRecord r{};
        r.o.given = 1;
        r.join = Number(doc);
        r.jsonId = Number(empty);
        r.jsonPath = String(root);
        Call(log, "JSONZEP_AddValue", r);
      }
      {
        zep::GetValueRecord r{};
        r.v.given = 1;
        r.jsonId = Number(doc);
        r.jsonPath = String(nPath);
        Call(log, "JSONZEP_GetValue", r);
      }
      {
        zep::GetValueRecord r{};
        r.t.given = 1;
        r.jsonId = Number(empty);
        r.jsonPath = String(keyPath);
        Call(log, "JSONZEP_GetValue", r);
      }
      {  // two outputs at once: refused, the code in V_flag
        zep::GetValueRecord r{};
        r.z = Flag();
        r.v.given = 1;
        r.t.given = 1;
        r.jsonId = Number(doc);
        r.jsonPath = String(sPath);
        Call(log, "JSONZEP_GetValue", r);
      }
      const std::tuple<zep::DestParam zep::GetValueRecord::*, const char*, Text*> intoWaves[] = {
          {&zep::GetValueRecord::wave, "d", &wPath},
          {&zep::GetValueRecord::twav, "dt", &wtPath},
          {&zep::GetValueRecord::l, "dl", &lPath}};
      for (const auto& [flag, prefix, path] : intoWaves) {
        zep::GetValueRecord r{};
        r.*flag = Destination(prefix + n);
        r.jsonId = Number(doc);
        r.jsonPath = String(*path);
        Call(log, "JSONZEP_GetValue", r);
      }
      {
        zep::GetKeysRecord r{};
        r.esc = Number(1);
        r.jsonId = Number(doc);
        r.jsonPath = String(root);
        r.dest = Destination("k" + n);
        Call(log, "JSONZEP_GetKeys", r);
      }
      {
        zep::GetMaxArraySizeRecord r{};
        r.jsonId = Number(ragged_);
        r.jsonPath = String(root);
        r.dest = Destination("s" + n);
        Call(log, "JSONZEP_GetMaxArraySize", r);
      }
      {
        zep::PathRecord r{};
        r.jsonId = Number(doc);
        r.jsonPath = String(listPath);
        Call(log, "JSONZEP_GetType", r);
        Call(log, "JSONZEP_GetArraySize", r);
      }
      {
        zep::PathRecord r{};
        r.z = Flag();
        r.jsonId = Number(doc);
        r.jsonPath = String(missingPath);
        Call(log, "JSONZEP_GetType", r);
      }
      {
        zep::PathRecord r{};
        r.jsonId = Number(doc);
        r.jsonPath = String(keyPath);
        Call(log, "JSONZEP_Remove", r);
        Call(log, "JSONZEP_Remove", r);  // gone already
      }
      for (const double indent : {-1.0, 2.0}) {
        zep::DumpRecord r{};
        r.ind = Number(indent);
        r.jsonId = Number(round % 2 == 0 ? doc : empty);
        Call(log, "JSONZEP_Dump", r);
      }
      {
        zep::DumpRecord r{};
        r.z = Flag();
        r.q = Flag();
        r.jsonId = Number(12345678);
        Call(log, "JSONZEP_Dump", r);
      }
      {  // a parse error, and a number no double holds (reported as unexpected, even quiet)
        Text broken("{\"thread\": " + n + ",");
        zep::ParseRecord p{};
        p.jsonStr = String(broken);
        Call(log, "JSONZEP_Parse", p, true);
        Text huge("[1e400]");
        zep::ParseRecord q{};
        q.q = Flag();
        q.jsonStr = String(huge);
        Call(log, "JSONZEP_Parse", q, true);
        q.z = Flag();
        Call(log, "JSONZEP_Parse", q, true);
      }
      {
        zep::VersionRecord r{};
        r.z = Flag();
        Call(log, "JSONZEP_Version", r);
      }
      {
        zep::ReleaseRecord r{};
        r.q = Flag();
        r.jsonId = Number(1e15);
        Call(log, "JSONZEP_Release", r);
        r.q = {};
        r.z = Flag();
        r.jsonId = Number(empty);
        Call(log, "JSONZEP_Release", r);
        r.jsonId = Number(doc);
        Call(log, "JSONZEP_Release", r);
        Call(log, "JSONZEP_Release", r);  // twice
      }
    }
  }

  std::vector<std::string> DestinationWaves(int t) const {
    std::vector<std::string> texts;
    for (const char* prefix : {"d", "dt", "dl", "k", "s"}) {
      texts.push_back(host_->WaveText(prefix + std::to_string(t)));
    }
    return texts;
  }

  std::unique_ptr<zephost::Host> host_;
  std::vector<std::pair<std::string, zephost::RunnerFunction>> runners_;
  double ragged_ = 0;
  WaveHandle numeric_ = nullptr;
  WaveHandle int64_ = nullptr;
  WaveHandle text_ = nullptr;
  WaveHandle complex_ = nullptr;
};

// The first line where two logs part, for a readable failure.
std::string FirstDifference(const std::vector<std::string>& one,
                            const std::vector<std::string>& many) {
  for (std::size_t i = 0; i < one.size() || i < many.size(); ++i) {
    const std::string a = i < one.size() ? one[i] : "(end)";
    const std::string b = i < many.size() ? many[i] : "(end)";
    if (a != b) {
      std::string text = "line " + std::to_string(i);
      text.append(": one thread \"").append(a).append("\", many \"").append(b).append("\"");
      return text;
    }
  }
  return "none";
}

TEST_P(LikeOneThread, SixteenThreadsSendWhatOneThreadSends) {
  // The threads one after the other, off the main thread as the concurrent ones are.
  std::vector<ThreadLog> alone(kThreads);
  std::vector<std::vector<std::string>> wavesAlone(kThreads);
  std::thread([&] {
    for (int t = 0; t < kThreads; ++t) {
      tLog = &alone[t];
      Script(t, alone[t]);
      tLog = nullptr;
      wavesAlone[t] = DestinationWaves(t);
    }
  }).join();

  const std::size_t boxesAlone = host_->MessageBoxes().size();

  // Meanwhile the host's clock runs, so that the off-thread warning falls due again and
  // again while many threads meet it at once; at most one of them may show it each time.
  std::vector<ThreadLog> together(kThreads);
  std::atomic<bool> running{true};
  uint32_t warningsDue = 0;
  std::thread clock([&] {
    while (running && kHostShowsWarnings) {
      gHostTicks += kTicksBetweenWarnings;
      host_->SetTickCount(gHostTicks);
      ++warningsDue;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      tLog = &together[t];
      Script(t, together[t]);
      tLog = nullptr;
    });
  }
  for (auto& thread : threads) thread.join();
  running = false;
  clock.join();

  for (int t = 0; t < kThreads; ++t) {
    EXPECT_TRUE(together[t].lines == alone[t].lines)
        << "thread " << t << ": " << FirstDifference(alone[t].lines, together[t].lines);
    EXPECT_EQ(DestinationWaves(t), wavesAlone[t]) << "thread " << t;
  }
  // The script's outcome itself, so that agreeing on nothing cannot pass.
  const std::vector<std::string>& lines = alone[0].lines;
  auto contains = [&](const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  EXPECT_TRUE(contains("JSONZEP_AddValue -> 10011"));
  EXPECT_TRUE(contains("JSONZEP_AddValue -> 10008"));
  EXPECT_TRUE(contains("V_flag = 10007"));
  EXPECT_TRUE(contains("V_flag = 10006"));
  EXPECT_TRUE(contains("V_flag = 10005"));
  EXPECT_TRUE(contains("V_flag = 10003"));
  EXPECT_TRUE(contains("notice Stacktrace: unknown stacktrace\r"));
  EXPECT_TRUE(contains("JSONZEP_Release -> 10005"));
  EXPECT_EQ(boxesAlone, kHostShowsWarnings ? 1u : 0u) << host_->History();
  const std::vector<zephost::MessageBoxCall> boxes = host_->MessageBoxes();
  EXPECT_LE(boxes.size(), boxesAlone + warningsDue);
  for (const auto& box : boxes) {
    EXPECT_EQ(box.caption, "Emergency");
    EXPECT_TRUE(box.text.rfind("BUG: ", 0) == 0 &&
                box.text.find(" is not threadsafe.\r") != std::string::npos)
        << box.text;
  }
  EXPECT_NE(std::find(alone[1].lines.begin(), alone[1].lines.end(), "V_Value = 0.0625"),
            alone[1].lines.end());
  EXPECT_TRUE(contains("S_Value = \"round 0 of 0\""));
  EXPECT_TRUE(contains("notice Invalid JSON id: own id 1"));
  EXPECT_TRUE(
      contains("S_Value = \"{\"l\":-9223372036854775808,\"list\":"
               "[1,2,3],\"n\":0.0,\"s\":\"x\",\"thread\":0,\"tree\":{\"a\":{\"b\":{}}},"
               "\"w\":[[1.0,4.0],[2.0,5.0],[3.0,6.0]],\"wt\":[\"a\",\"b/~\"]}\""));
  for (const auto& [name, header] : {std::pair{"k1", "wave root:k1 type text dims 9"},
                                     {"d1", "wave root:d1 type f64 dims 3x2"},
                                     {"dl1", "wave root:dl1 type u64 dims 1"},
                                     {"s1", "wave root:s1 type i64 dims 2"}}) {
    const std::string text = host_->WaveText(name);
    EXPECT_EQ(text.substr(0, text.find('\n')), header);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, LikeOneThread,
    testing::Values(Mode{"legacy_requests", false, zephost::WaveLayout::kRequests},
                    Mode{"legacy_fast", false, zephost::WaveLayout::kFast},
                    Mode{"record_requests", true, zephost::WaveLayout::kRequests}),
    [](const testing::TestParamInfo<Mode>& param) { return std::string(param.param.name); });

}  // namespace
