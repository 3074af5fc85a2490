// Failures at every point an operation meets them. Each transcript script runs once to learn,
// for every operation line, its result, which host requests, host allocations and C++ heap
// allocations it makes and what it leaves behind; then, line by line, each of those requests
// is refused (the 1st, the 2nd, ... of each code) and each allocation fails in turn, every
// time from the state before the line. The heap walk is a test of its own per script, and
// runs memory out three ways: one heap allocation failing alone, every one from the Nth on
// failing (memory gone for good), and every one of 1 KiB or more from the Nth such on failing
// (only small pieces left). A call that fails under a fault must end in a clean, documented
// code with a message unless quiet (with no memory left at all, the code alone), release every
// host handle, and leave every document as it was. A call that reports success under a fault
// must have done exactly what the undisturbed call did: the same documents, output variables and
// waves. The one fault after which both the change and a failure are right is a refused V_flag: the
// body has done its work, only its report was lost, and the code says so.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "abi/host_abi.h"
#include "handles.h"
#include "heap_faults.h"
#include "output_snapshot.h"
#include "store_snapshot.h"
#include "zephost.h"

namespace {

namespace fs = std::filesystem;

struct Mode {
  const char* name;
  bool records;
  zephost::WaveLayout waves;
};

constexpr Mode kModes[] = {{"record_fast", true, zephost::WaveLayout::kFast},
                           {"legacy_requests", false, zephost::WaveLayout::kRequests},
                           {"record_requests", true, zephost::WaveLayout::kRequests},
                           {"legacy_fast", false, zephost::WaveLayout::kFast}};

// Requests that only ZEPMain makes; an operation never meets them.
bool StartupOnly(int32_t code) { return code == 187 || code == 221 || code == 238 || code == 292; }

std::vector<std::string> ReadLines(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string FirstWord(const std::string& line) {
  const std::size_t start = line.find_first_not_of(" \t");
  if (start == std::string::npos) return {};
  const std::size_t end = line.find_first_of(" \t", start);
  std::string w = line.substr(start, end == std::string::npos ? std::string::npos : end - start);
  std::transform(w.begin(), w.end(), w.begin(), [](unsigned char c) { return std::tolower(c); });
  return w;
}

bool IsOperation(const std::string& line) { return FirstWord(line).rfind("jsonzep_", 0) == 0; }

bool HasFlag(const std::string& line, const std::string& flag) {
  std::string lower = line;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  const std::size_t quote = lower.find('"');
  const std::size_t at = lower.find(flag);
  return at != std::string::npos && (quote == std::string::npos || at < quote);
}

int64_t AllocationCalls() {
  return zephost::ExportCalls("NewHandle") + zephost::ExportCalls("SetHandleSize") +
         zephost::ExportCalls("NewPtr") + zephost::TableCalls(0) + zephost::TableCalls(2) +
         zephost::TableCalls(6);
}

// What the undisturbed run of one line did.
struct LineRecord {
  int32_t result = 0;
  std::map<int32_t, int64_t> requests;
  int64_t allocations = 0;
  zeptest::HeapCounts heap;  // the module's own allocations, from the C++ heap
  zeptest::StoreSnapshot documentsBefore;
  zeptest::OutputSnapshot outputsBefore;
  zeptest::StoreSnapshot documentsAfter;
  zeptest::OutputSnapshot outputsAfter;
};

class ScriptRun {
 public:
  ScriptRun(const Mode& mode, std::vector<std::string> lines)
      : mode_(mode), lines_(std::move(lines)) {}

  // A fresh host and an empty store, with the first `count` lines run without faults.
  void StartAt(std::size_t count) {
    host_.reset();
    zep::DocumentStore::Instance().ReleaseAllDocuments();
    zep::DocumentStore::Instance().SetLastIdForTesting(0);
    zephost::HostSettings settings;
    settings.acceptRecords = mode_.records;
    settings.waveLayout = mode_.waves;
    host_ = std::make_unique<zephost::Host>(settings);
    host_->AttachModule(&ZEPMain);
    for (std::size_t i = 0; i < count; ++i) host_->Run(lines_[i]);
  }

  zephost::Host& Host() { return *host_; }
  const std::vector<std::string>& Lines() const { return lines_; }

  // Effective result of a line: under /Z the code is in V_flag and the operation gives 0.
  int32_t RunLine(std::size_t i) {
    host_->SetNumber("V_flag", kUnset);
    const int32_t r = host_->Run(lines_[i]);
    const double flag = host_->GetNumber("V_flag").value_or(kUnset);
    return r != 0 || flag == kUnset ? r : static_cast<int32_t>(flag);
  }

  ~ScriptRun() {
    host_.reset();
    zep::DocumentStore::Instance().ReleaseAllDocuments();
  }

  // What RunLine puts in V_flag first, so that a line that sets it can be told.
  static constexpr double kUnset = -424242.0;

 private:
  Mode mode_;
  std::vector<std::string> lines_;
  std::unique_ptr<zephost::Host> host_;
};

struct WalkTotals {
  int64_t requestPoints = 0;
  int64_t allocationPoints = 0;
  int64_t heapPoints = 0;
  int64_t stickyHeapPoints = 0;
  int64_t largeHeapPoints = 0;
};
WalkTotals gTotals;

// The faults a walk tries: the host's (refused requests, failed handle allocations) or the
// module's own heap, failing as zeptest::HeapFault says.
enum class FaultKind { kHost, kHeap };

int64_t& HeapPointTotal(zeptest::HeapFault how) {
  switch (how) {
    case zeptest::HeapFault::kFromThenOn:
      return gTotals.stickyHeapPoints;
    case zeptest::HeapFault::kLargeFromThenOn:
      return gTotals.largeHeapPoints;
    case zeptest::HeapFault::kOne:
      break;
  }
  return gTotals.heapPoints;
}

// The heap walk's three ways of running out, line by line: one walk of a script shares its
// undisturbed run and its replays between them.
constexpr zeptest::HeapFault kHeapFaults[] = {zeptest::HeapFault::kOne,
                                              zeptest::HeapFault::kFromThenOn,
                                              zeptest::HeapFault::kLargeFromThenOn};

// How a trial's fault is named in its findings.
std::string HeapFaultName(zeptest::HeapFault how, int64_t n) {
  switch (how) {
    case zeptest::HeapFault::kFromThenOn:
      return "heap allocation #" + std::to_string(n) + " and every later one";
    case zeptest::HeapFault::kLargeFromThenOn:
      return "heap allocation of 1 KiB or more #" + std::to_string(n) + " and every later one";
    case zeptest::HeapFault::kOne:
      break;
  }
  return "heap allocation #" + std::to_string(n);
}

// Lines under a fault the script arms itself are left alone.
std::vector<bool> LinesToWalk(const std::vector<std::string>& lines) {
  std::vector<bool> walk(lines.size(), false);
  bool scriptFault = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (FirstWord(lines[i]) == "fail") scriptFault = lines[i].find("off") == std::string::npos;
    walk[i] = !scriptFault && IsOperation(lines[i]);
  }
  return walk;
}

// The undisturbed run of a whole script, line by line.
std::vector<LineRecord> RecordUndisturbed(ScriptRun& run) {
  const auto& lines = run.Lines();
  std::vector<LineRecord> records(lines.size());
  run.StartAt(0);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    run.Host().ResetRequestCounts();
    records[i].documentsBefore = zeptest::StoreSnapshot::Take();
    records[i].outputsBefore = zeptest::OutputSnapshot::Take(run.Host());
    const int64_t allocationsBefore = AllocationCalls();
    zeptest::ArmHeapFault(0);
    records[i].result = run.RunLine(i);
    records[i].heap = zeptest::DisarmHeapFault();
    records[i].requests = run.Host().RequestCounts();
    records[i].allocations = AllocationCalls() - allocationsBefore;
    records[i].documentsAfter = zeptest::StoreSnapshot::Take();
    records[i].outputsAfter = zeptest::OutputSnapshot::Take(run.Host());
  }
  return records;
}

// Lines at which a failed heap allocation is known to go wrong, each with the reason. Their
// trials still run; a listed line at which every trial passes fails the walk, so that the
// list only shrinks.
struct KnownHeapFinding {
  const char* script;  // below tests/scripts
  std::size_t line;    // from 1
  zeptest::HeapFault how;
  const char* reason;
};

// None at present: values the document lets go of are taken apart before the library destroys
// them (its destructor would allocate), and a null made an object is built apart.
const std::vector<KnownHeapFinding> kKnownHeapFindings = {};

const KnownHeapFinding* KnownHeapFindingAt(const fs::path& script, std::size_t line,
                                           zeptest::HeapFault how) {
  const std::string name = fs::relative(script, ZEP_SCRIPTS_DIR).generic_string();
  for (const KnownHeapFinding& known : kKnownHeapFindings) {
    if (name == known.script && line == known.line && how == known.how) return &known;
  }
  return nullptr;
}

// The heap allocations of a line that fail in turn: every one of the first hundred, then a
// hundred more spread evenly over the rest, ending with the last. A line with thousands of
// allocations builds or walks a deep or long document, level after level or element after
// element the same few allocations; every one of them would make the walk of the deep
// scripts take minutes for no new point.
std::vector<int64_t> HeapPointsToWalk(int64_t count) {
  constexpr int64_t kEvery = 100;
  constexpr int64_t kSpread = 100;
  std::vector<int64_t> points;
  for (int64_t n = 1; n <= std::min(count, kEvery); ++n) points.push_back(n);
  const int64_t rest = count - kEvery;
  if (rest <= 0) return points;
  for (int64_t k = 1; k <= kSpread; ++k) {
    const int64_t n = kEvery + (rest * k + kSpread - 1) / kSpread;
    if (n > points.back()) points.push_back(n);
  }
  return points;
}

// A sanitizer build runs each trial several times slower. There the heap walk's two modes may
// share its points (ZEP_HEAP_WALK_SHARED=1 in the environment, as the asan test preset sets):
// the first mode fails the 1st, 3rd, 5th ... of a line's points, the second the others. As
// the module's allocations hardly depend on the mode, every point still fails under the
// sanitizers, each in one mode, at half the cost; a build without it walks every point in
// both modes.
bool HeapPointsShared() {
  const char* shared = std::getenv("ZEP_HEAP_WALK_SHARED");
  return shared != nullptr && std::string(shared) == "1";
}

// The trials of one operation line, each from the state the undisturbed run had before it.
class LineWalk {
 public:
  LineWalk(ScriptRun& run, const fs::path& script, const Mode& mode, std::size_t i,
           const LineRecord& undisturbed)
      : run_(run),
        script_(script),
        mode_(mode),
        i_(i),
        line_(run.Lines()[i]),
        undisturbed_(undisturbed),
        quiet_(HasFlag(line_, "/q")),
        creates_(FirstWord(line_) == "jsonzep_new" || FirstWord(line_) == "jsonzep_parse") {
    // The runner sets V_flag after everything else: the last request 188 of a line that set it.
    const bool setsFlag = undisturbed.outputsAfter.flag != ScriptRun::kUnset;
    const auto flagCount = undisturbed.requests.find(188);
    if (setsFlag && flagCount != undisturbed.requests.end())
      flagFault_ = "request 188 #" + std::to_string(flagCount->second);
  }

  void WalkHostFaults() {
    Restore();
    before_ = zeptest::StoreSnapshot::Take();
    for (const auto& [code, count] : undisturbed_.requests) {
      if (StartupOnly(code)) continue;
      const int32_t refused = code;  // a lambda may not name a structured binding (clang 14)
      for (int64_t n = 1; n <= count; ++n) {
        ++gTotals.requestPoints;
        Trial("request " + std::to_string(refused) + " #" + std::to_string(n),
              [&] { run_.Host().FailRequest(refused, static_cast<int>(n)); });
        Restore();
      }
    }
    for (int64_t n = 1; n <= undisturbed_.allocations + 1; ++n) {
      ++gTotals.allocationPoints;
      const int32_t result = Trial("allocation #" + std::to_string(n),
                                   [&] { run_.Host().FailHandleAllocation(static_cast<int>(n)); });
      Restore();
      if (result == undisturbed_.result) break;  // the fault came after the last allocation
    }
  }

  // Each heap allocation the module's code makes for the line fails in turn, in each of the
  // ways memory runs out. Every trial runs in a child process of its own, from this process's
  // state: the walk needs no replays, and a trial that ends the process (std::terminate) is
  // reported as the finding it is.
  void WalkHeapFaults() {
    Restore();
    before_ = zeptest::StoreSnapshot::Take();
    for (const zeptest::HeapFault how : kHeapFaults) WalkHeapFaults(how);
  }

 private:
  enum class TrialEnd { kPassed, kFailed, kTerminated, kCrashed };

  void WalkHeapFaults(zeptest::HeapFault how) {
    // With every allocation failing, the notice itself may not be made: the code is what the
    // host must get.
    messageRequired_ = how != zeptest::HeapFault::kFromThenOn;
    const KnownHeapFinding* known = KnownHeapFindingAt(script_, i_ + 1, how);
    bool found = false;
    const int64_t count = how == zeptest::HeapFault::kLargeFromThenOn ? undisturbed_.heap.large
                                                                      : undisturbed_.heap.all;
    const std::vector<int64_t> points = HeapPointsToWalk(count);
    const auto modeIndex = static_cast<std::size_t>(&mode_ - kModes);
    const bool shared = HeapPointsShared();
    for (std::size_t k = 0; k < points.size(); ++k) {
      if (shared && k % 2 != modeIndex % 2) continue;
      const int64_t n = points[k];
      ++HeapPointTotal(how);
      const std::string fault = HeapFaultName(how, n);
      const TrialEnd end = InChildProcess(
          known != nullptr, [&] { Trial(fault, [&] { zeptest::ArmHeapFault(n, how); }); });
      if (end == TrialEnd::kPassed) continue;
      found = true;
      if (known != nullptr) continue;
      const std::string where = Where(fault);
      if (end == TrialEnd::kFailed) {
        ADD_FAILURE() << where << ": the trial failed (its findings are above)";
      } else if (end == TrialEnd::kTerminated) {
        ADD_FAILURE() << where << ": std::terminate";
      } else {
        ADD_FAILURE() << where << ": the trial's process crashed";
      }
    }
    // Whether a listed line passes is for the walk of every point to tell.
    if (known != nullptr && !found && !shared) {
      ADD_FAILURE() << Where("every heap fault") << ": passes, but is listed as a known finding ("
                    << known->reason << "): take it off the list";
    }
  }

  // A known finding's trials run silently: their failures are expected, not news.
  template <typename Body>
  static TrialEnd InChildProcess(bool silent, Body body) {
    constexpr int kFailedStatus = 1;
    constexpr int kTerminatedStatus = 3;
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    if (child == 0) {
      if (silent) {
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
      }
      std::set_terminate([] { std::_Exit(kTerminatedStatus); });
      const testing::TestResult* result =
          testing::UnitTest::GetInstance()->current_test_info()->result();
      const int partsBefore = result->total_part_count();
      body();
      std::fflush(stdout);
      std::_Exit(result->total_part_count() > partsBefore ? kFailedStatus : 0);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return TrialEnd::kCrashed;
    if (!WIFEXITED(status)) return TrialEnd::kCrashed;
    if (WEXITSTATUS(status) == 0) return TrialEnd::kPassed;
    return WEXITSTATUS(status) == kTerminatedStatus ? TrialEnd::kTerminated : TrialEnd::kFailed;
  }

  std::string Where(const std::string& fault) const {
    return fs::relative(script_, ZEP_SCRIPTS_DIR).generic_string() + ":" + std::to_string(i_ + 1) +
           " [" + line_ + "] with " + fault + " (" + mode_.name + ")";
  }

  // Ids count too: a creating line may have used one even where it left no document.
  bool InStateBefore() {
    return zeptest::StoreSnapshot::Take() == undisturbed_.documentsBefore &&
           zeptest::OutputSnapshot::Take(run_.Host()).SameApartFromFlag(undisturbed_.outputsBefore);
  }

  void Restore() {
    if (creates_ || !InStateBefore()) {
      run_.StartAt(i_);
      ASSERT_TRUE(InStateBefore()) << "replay differs at line " << i_;
    }
  }

  // One disturbed call, judged by what the undisturbed one did.
  template <typename Arm>
  int32_t Trial(const std::string& fault, Arm arm) {
    const size_t handlesBefore = run_.Host().LiveHandles();
    const size_t pointersBefore = run_.Host().LivePointers();
    const size_t noticesBefore = run_.Host().Notices().size();
    arm();
    const int32_t result = run_.RunLine(i_);
    zeptest::DisarmHeapFault();
    run_.Host().CancelFaults();
    const std::string where = Where(fault);
    EXPECT_EQ(run_.Host().LiveHandles(), handlesBefore) << where;
    EXPECT_EQ(run_.Host().LivePointers(), pointersBefore) << where;
    if (run_.Host().ProtocolFaults()) {
      const std::string history = run_.Host().History();
      ADD_FAILURE() << where << ": leak or protocol fault\n"
                    << history.substr(history.size() > 800 ? history.size() - 800 : 0);
      run_.StartAt(i_);  // the host's record of faults is for good: start a clean one
    }
    const bool messaged = run_.Host().Notices().size() > noticesBefore;
    if (fault == flagFault_) {
      JudgeLostReport(result, messaged, where);
    } else if (result == 0) {
      JudgeSuccess(where);
    } else if (result != undisturbed_.result) {
      JudgeFailure(result, fault, messaged, where);
    }
    return result;
  }

  // The work is done and stays; the code is the one the body had, or the host's.
  void JudgeLostReport(int32_t result, bool messaged, const std::string& where) {
    const zeptest::StoreSnapshot after = zeptest::StoreSnapshot::Take();
    const zeptest::OutputSnapshot outputs = zeptest::OutputSnapshot::Take(run_.Host());
    EXPECT_EQ(result, undisturbed_.result == 0 ? zephost::kRefused : undisturbed_.result) << where;
    EXPECT_TRUE(after == undisturbed_.documentsAfter)
        << where << ": " << undisturbed_.documentsAfter.DifferenceFrom(after);
    EXPECT_TRUE(outputs.SameApartFromFlag(undisturbed_.outputsAfter))
        << where << ": " << undisturbed_.outputsAfter.DifferenceFrom(outputs);
    if (!quiet_ && undisturbed_.result == 0) {
      EXPECT_TRUE(messaged) << where << ": no message";
    }
  }

  void JudgeSuccess(const std::string& where) {
    const zeptest::StoreSnapshot after = zeptest::StoreSnapshot::Take();
    const zeptest::OutputSnapshot outputs = zeptest::OutputSnapshot::Take(run_.Host());
    EXPECT_EQ(undisturbed_.result, 0) << where << ": a failing call reported success";
    EXPECT_TRUE(after == undisturbed_.documentsAfter)
        << where << ": success, but " << undisturbed_.documentsAfter.DifferenceFrom(after);
    EXPECT_TRUE(outputs == undisturbed_.outputsAfter)
        << where << ": success, but " << undisturbed_.outputsAfter.DifferenceFrom(outputs);
  }

  void JudgeFailure(int32_t result, const std::string& fault, bool messaged,
                    const std::string& where) {
    // A failed heap allocation is a standard exception, which the runner reports as one.
    const bool heap = fault.rfind("heap ", 0) == 0;
    EXPECT_TRUE(zeptest::IsDocumentedCode(result, creates_ || heap) || result == zephost::kRefused)
        << where << ": code " << result;
    // Filling a text wave from a list reports a refused list or contents by code alone.
    const bool silent = FirstWord(line_) == "jsonzep_getkeys" &&
                        (fault.rfind("request 206 ", 0) == 0 || fault.rfind("allocation", 0) == 0);
    if (!quiet_ && !silent && messageRequired_) {
      EXPECT_TRUE(messaged) << where << ": no message";
    }
    // Only a failed parse leaves its new id behind, holding null.
    zeptest::StoreSnapshot after = zeptest::StoreSnapshot::Take();
    if (creates_) after = after.WithoutNewDocument(before_, true);
    EXPECT_TRUE(after == before_) << where << ": " << before_.DifferenceFrom(after);
  }

  ScriptRun& run_;
  const fs::path& script_;
  const Mode& mode_;
  std::size_t i_;
  const std::string& line_;
  const LineRecord& undisturbed_;
  bool quiet_;
  bool creates_;
  std::string flagFault_;
  bool messageRequired_ = true;
  zeptest::StoreSnapshot before_;
};

void WalkScript(const std::string& name, const Mode& mode, FaultKind kind) {
  const fs::path script = fs::path(ZEP_SCRIPTS_DIR) / name;
  ScriptRun run(mode, ReadLines(script));
  const std::vector<bool> walk = LinesToWalk(run.Lines());
  const std::vector<LineRecord> records = RecordUndisturbed(run);
  run.StartAt(0);
  for (std::size_t i = 0; i < run.Lines().size(); ++i) {
    if (walk[i]) {
      LineWalk line(run, script, mode, i, records[i]);
      if (kind == FaultKind::kHost) line.WalkHostFaults();
      if (kind == FaultKind::kHeap) line.WalkHeapFaults();
      if (testing::Test::HasFatalFailure()) return;
    }
    run.RunLine(i);
  }
}

std::vector<std::string> Scripts() {
  std::vector<std::string> scripts;
  for (const auto& entry : fs::recursive_directory_iterator(ZEP_SCRIPTS_DIR)) {
    if (entry.path().extension() == ".orv")
      scripts.push_back(fs::relative(entry.path(), ZEP_SCRIPTS_DIR).generic_string());
  }
  std::sort(scripts.begin(), scripts.end());
  return scripts;
}

using WalkParam = std::tuple<std::string, int>;

// Script and mode, every character that is not a letter or digit as '_'.
std::string WalkName(const testing::TestParamInfo<WalkParam>& param) {
  std::string name = std::get<0>(param.param) + "_" + kModes[std::get<1>(param.param)].name;
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

class FaultWalk : public testing::TestWithParam<WalkParam> {};

TEST_P(FaultWalk, EveryRefusedRequestAndAllocationFailsCleanly) {
  WalkScript(std::get<0>(GetParam()), kModes[std::get<1>(GetParam())], FaultKind::kHost);
}

INSTANTIATE_TEST_SUITE_P(Transcripts, FaultWalk,
                         testing::Combine(testing::ValuesIn(Scripts()),
                                          testing::Range(0, static_cast<int>(std::size(kModes)))),
                         WalkName);

// The module's heap allocations hardly depend on the host's mode: the heap walk takes the
// first two modes, which give each calling mode and each wave layout once. Each line meets
// every one of its allocations failing alone, failing with every later one, and, of those
// of 1 KiB or more, failing with every later one of them.
class HeapFaultWalk : public testing::TestWithParam<WalkParam> {};

TEST_P(HeapFaultWalk, EveryFailedHeapAllocationFailsCleanly) {
  WalkScript(std::get<0>(GetParam()), kModes[std::get<1>(GetParam())], FaultKind::kHeap);
}

INSTANTIATE_TEST_SUITE_P(Transcripts, HeapFaultWalk,
                         testing::Combine(testing::ValuesIn(Scripts()), testing::Range(0, 2)),
                         WalkName);

// The number of fault points walked, for the record of a run.
class WalkReport : public testing::Environment {
 public:
  void TearDown() override {
    std::printf(
        "fault points walked: %lld refused requests, %lld failed allocations, %lld failed heap "
        "allocations, %lld from which on every one failed, %lld from which on every one of 1 KiB "
        "or more failed\n",
        static_cast<long long>(gTotals.requestPoints),
        static_cast<long long>(gTotals.allocationPoints),
        static_cast<long long>(gTotals.heapPoints),
        static_cast<long long>(gTotals.stickyHeapPoints),
        static_cast<long long>(gTotals.largeHeapPoints));
  }
};
const auto* const kReport = testing::AddGlobalTestEnvironment(new WalkReport);

}  // namespace
