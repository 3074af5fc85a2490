// Eight threads in record mode parse, read, change, join and release documents that other
// threads use at the same moment: two shared documents that every thread reads and writes
// (each its own members, and joins of one into the other in both directions, so that two
// operations lock the same two documents from opposite ends), documents of its own, and
// documents that all threads read and try to release at once. Every thread's results must be
// what its script gives when the threads run one after the other; of a contested document,
// exactly one release succeeds, and every read of it gives its own content or, once it is
// gone, "Invalid JSON id". Run under ThreadSanitizer by the tsan preset.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "abi/host_abi.h"
#include "abi/records.h"
#include "thread_records.h"
#include "zephost.h"

namespace {

constexpr int kThreads = 8;
constexpr int kRounds = 12;

using zepthreads::String;
using zepthreads::Text;

zep::NumberParam Number(double x) { return {1, x, 1}; }

// What one thread was told by the host's side of its calls: output variables and notices,
// then each call's result. A contested call is kept apart, its order among threads being
// free.
struct Contested {
  int document = 0;
  std::vector<std::string> readLines;
  int32_t readResult = 0;
  int32_t releaseResult = 0;
};

struct ThreadLog {
  std::vector<std::string> lines;
  std::vector<std::string>* into = &lines;
  bool creating = false;
  double newId = 0;
  std::vector<Contested> contested;
};
thread_local ThreadLog* tLog = nullptr;

// Record mode: every request travels in a call block of its own.
void Intercept(void* block) {
  namespace code = zephost::request;
  if (tLog != nullptr) {
    const zepthreads::SentRequest request = zepthreads::RequestOf(block);
    if (request.code == code::kSetNumericVariable) {
      const double value = request.Number(1);
      const std::string name = request.Text(0);
      if (tLog->creating && name == "V_Value") {
        tLog->newId = value;
        tLog->into->push_back(name + " = new id");
      } else {
        tLog->into->push_back(name + " = " + std::to_string(value));
      }
    } else if (request.code == code::kSetStringVariable) {
      tLog->into->push_back(std::string(request.Text(0)) + " = " + request.Text(1));
    } else if (request.code == code::kPrintNotice) {
      tLog->into->push_back(std::string("notice ") + request.Text(0));
    }
  }
  zephost::Host::CallbackEntry(block);
}

class OverlappingDocuments : public testing::Test {
 protected:
  void SetUp() override {
    host_ = std::make_unique<zephost::Host>();
    host_->AttachModule(&ZEPMain);
    ASSERT_TRUE(host_->RecordMode());
    runners_ = zepthreads::RunnersOf(*host_);
    host_->InterposeCallback(&Intercept);
  }

  void TearDown() override {
    ASSERT_EQ(host_->Run("JSONZEP_Release /A"), 0);
    EXPECT_EQ(host_->LiveHandles(), 0u);
    EXPECT_FALSE(host_->ProtocolFaults()) << host_->History();
  }

  double Parse(const std::string& text) {
    EXPECT_EQ(host_->Run("JSONZEP_Parse \"" + Escaped(text) + "\""), 0);
    return *host_->GetNumber("V_Value");
  }

  static std::string Escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
      if (c == '"') out += '\\';
      out += c;
    }
    return out;
  }

  // The documents every run starts from: two shared ones and one contested per round.
  void MakeDocuments() {
    std::string members;
    for (int t = 0; t < kThreads; ++t) members += R"(, "t)" + std::to_string(t) + R"(": {})";
    shared_[0] = Parse(R"({"original": {"name": "zero", "list": [1, 2, 3]})" + members + "}");
    shared_[1] = Parse(R"({"original": {"name": "one", "list": [4, 5]})" + members + "}");
    contested_.clear();
    for (int round = 0; round < kRounds; ++round) {
      contested_.push_back(Parse(R"({"name": "contested )" + std::to_string(round) + "\"}"));
    }
  }

  std::string DumpOf(double id) {
    EXPECT_EQ(host_->Run("JSONZEP_Dump " + std::to_string(static_cast<int64_t>(id))), 0);
    return *host_->GetString("S_Value");
  }

  template <typename Record>
  int32_t Call(const char* op, Record& record, bool creating = false) {
    tLog->creating = creating;
    const int32_t result = runners_.at(op)(&record);
    tLog->creating = false;
    tLog->into->push_back(std::string(op) + " -> " + std::to_string(result));
    return result;
  }

  void SetNumber(double doc, const Text& path, double value) {
    zep::AddValueRecord r{};
    r.o.given = 1;
    r.num = Number(value);
    r.jsonId = Number(doc);
    r.jsonPath = String(path);
    Call("JSONZEP_AddValue", r);
  }

  void Join(double target, const Text& path, double child) {
    zep::AddValueRecord r{};
    r.o.given = 1;
    r.join = Number(child);
    r.jsonId = Number(target);
    r.jsonPath = String(path);
    Call("JSONZEP_AddValue", r);
  }

  void Read(double doc, const Text& path, bool text) {
    zep::GetValueRecord r{};
    (text ? r.t : r.v).given = 1;
    r.jsonId = Number(doc);
    r.jsonPath = String(path);
    Call("JSONZEP_GetValue", r);
  }

  void PathCall(const char* op, double doc, const Text& path) {
    zep::PathRecord r{};
    r.jsonId = Number(doc);
    r.jsonPath = String(path);
    Call(op, r);
  }

  void Release(double doc) {
    zep::ReleaseRecord r{};
    r.jsonId = Number(doc);
    Call("JSONZEP_Release", r);
  }

  // A document of the thread's own, made, changed, joined with a shared one and released.
  void OwnDocument(int t, int round, double shared) {
    Text source(R"({"thread": )" + std::to_string(t) + R"(, "list": [1, 2]})");
    zep::ParseRecord parse{};
    parse.jsonStr = String(source);
    Call("JSONZEP_Parse", parse, true);
    const double own = tLog->newId;
    Text n("/n");
    Text copy("/copy");
    Text copiedName("/copy/original/name");
    SetNumber(own, n, round);
    Read(own, n, false);
    Join(own, copy, shared);
    Read(own, copiedName, true);
    PathCall("JSONZEP_Remove", own, copy);
    zep::DumpRecord dump{};
    dump.ind = Number(-1);
    dump.jsonId = Number(own);
    Call("JSONZEP_Dump", dump);
    Release(own);
  }

  // Members of the thread's own in both shared documents, and a join of the other shared
  // document into the first one.
  void SharedDocuments(int t, int round) {
    const double mine = shared_[t % 2];
    const double other = shared_[(t + 1) % 2];
    const std::string base = "/t" + std::to_string(t);
    Text n(base + "/n");
    Text sibling(base + "/sibling");
    Text siblingName(base + "/sibling/original/name");
    Text tree(base + "/tree/a");
    Text list("/original/list");
    SetNumber(mine, n, round + t / 8.0);
    SetNumber(other, n, -round);
    Read(mine, n, false);
    Read(other, n, false);
    PathCall("JSONZEP_GetArraySize", mine, list);
    Join(mine, sibling, other);
    Read(mine, siblingName, true);
    PathCall("JSONZEP_GetType", mine, sibling);
    PathCall("JSONZEP_Remove", mine, sibling);
    zep::AddTreeRecord r{};
    r.type = Number(1);
    r.jsonId = Number(mine);
    r.jsonPath = String(tree);
    Call("JSONZEP_AddTree", r);
    PathCall("JSONZEP_GetType", mine, tree);
  }

  // Read, then released, by every thread at once.
  void ContestedDocument(int round) {
    Contested c;
    c.document = round;
    tLog->into = &c.readLines;
    Text name("/name");
    Read(contested_[static_cast<std::size_t>(round)], name, true);
    zep::ReleaseRecord r{};
    r.q.given = 1;
    r.jsonId = Number(contested_[static_cast<std::size_t>(round)]);
    c.releaseResult = runners_.at("JSONZEP_Release")(&r);
    tLog->into = &tLog->lines;
    tLog->contested.push_back(c);
  }

  void Script(int t, ThreadLog& log) {
    tLog = &log;
    for (int round = 0; round < kRounds; ++round) {
      OwnDocument(t, round, shared_[(t + round) % 2]);
      SharedDocuments(t, round);
      ContestedDocument((round + t) % kRounds);
    }
    tLog = nullptr;
  }

  std::unique_ptr<zephost::Host> host_;
  std::map<std::string, zephost::RunnerFunction> runners_;
  double shared_[2] = {0, 0};
  std::vector<double> contested_;
};

TEST_F(OverlappingDocuments, EveryThreadGetsWhatItsScriptGivesAlone) {
  MakeDocuments();
  std::vector<ThreadLog> alone(kThreads);
  std::thread([&] {
    for (int t = 0; t < kThreads; ++t) Script(t, alone[t]);
  }).join();
  const std::string sharedAlone[2] = {DumpOf(shared_[0]), DumpOf(shared_[1])};
  ASSERT_EQ(host_->Run("JSONZEP_Release /A"), 0);

  MakeDocuments();
  std::vector<ThreadLog> together(kThreads);
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] { Script(t, together[t]); });
  }
  for (auto& thread : threads) thread.join();

  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(together[t].lines, alone[t].lines) << "thread " << t;
  }
  EXPECT_EQ(DumpOf(shared_[0]), sharedAlone[0]);
  EXPECT_EQ(DumpOf(shared_[1]), sharedAlone[1]);

  // Each contested document: released once, read as itself or not at all.
  std::vector<int> releases(kRounds, 0);
  for (const ThreadLog& log : together) {
    for (const Contested& c : log.contested) {
      const std::string id = std::to_string(static_cast<int64_t>(contested_[c.document]));
      const std::vector<std::string> read = {
          "S_Value = ", "S_Value = contested " + std::to_string(c.document),
          "JSONZEP_GetValue -> 0"};
      const std::vector<std::string> gone = {"notice Invalid JSON id: " + id + "\r",
                                             "JSONZEP_GetValue -> 10005"};
      EXPECT_TRUE(c.readLines == read || c.readLines == gone)
          << testing::PrintToString(c.readLines);
      if (c.releaseResult == 0) {
        ++releases[c.document];
        EXPECT_EQ(c.readLines, read) << "released by a thread that could not read it first";
      } else {
        EXPECT_EQ(c.releaseResult, 10005);
      }
    }
  }
  EXPECT_EQ(releases, std::vector<int>(kRounds, 1));

  // What the script does, so that agreeing on nothing cannot pass.
  const std::vector<std::string>& lines = alone[1].lines;
  const auto contains = [&](const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  EXPECT_TRUE(contains("S_Value = one"));
  EXPECT_TRUE(contains("S_Value = zero"));
  EXPECT_TRUE(contains("S_Value = {\"list\":[1,2],\"n\":11.0,\"thread\":1}"));
  EXPECT_TRUE(contains("V_Value = 11.125000"));
  EXPECT_TRUE(contains("V_Value = -11.000000"));
  EXPECT_TRUE(contains("V_Value = 1.000000")) << "the tree added is an array";
  for (const std::string& line : lines) EXPECT_EQ(line.find("-> 1000"), std::string::npos) << line;
}

}  // namespace
