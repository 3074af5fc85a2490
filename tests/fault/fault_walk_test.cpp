// Host failures at every point an operation meets them. Each transcript script runs once to
// learn, for every operation line, its result, which host requests and allocations it makes
// and what it leaves behind; then, line by line, each of those requests is refused (the 1st,
// the 2nd, ... of each code) and each allocation fails in turn, every time from the state
// before the line. A call that fails under a fault must end in a clean, documented code with
// a message unless quiet, release every host handle, and leave every document as it was. A
// call that reports success under a fault must have done exactly what the undisturbed call
// did: the same documents, output variables and waves. The one fault after which both the
// change and a failure are right is a refused V_flag: the body has done its work, only its
// report was lost, and the code says so.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "abi/host_abi.h"
#include "handles.h"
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
};
WalkTotals gTotals;

class FaultWalk : public testing::TestWithParam<std::tuple<std::string, int>> {};

TEST_P(FaultWalk, EveryRefusedRequestAndAllocationFailsCleanly) {
  const fs::path script = fs::path(ZEP_SCRIPTS_DIR) / std::get<0>(GetParam());
  const Mode& mode = kModes[std::get<1>(GetParam())];
  ScriptRun run(mode, ReadLines(script));
  const auto& lines = run.Lines();

  // Lines under a fault the script arms itself are left alone.
  std::vector<bool> walk(lines.size(), false);
  bool scriptFault = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string word = FirstWord(lines[i]);
    if (word == "fail") scriptFault = lines[i].find("off") == std::string::npos;
    walk[i] = !scriptFault && IsOperation(lines[i]);
  }

  // The undisturbed run.
  std::vector<LineRecord> records(lines.size());
  run.StartAt(0);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    run.Host().ResetRequestCounts();
    records[i].documentsBefore = zeptest::StoreSnapshot::Take();
    records[i].outputsBefore = zeptest::OutputSnapshot::Take(run.Host());
    const int64_t allocationsBefore = AllocationCalls();
    records[i].result = run.RunLine(i);
    records[i].requests = run.Host().RequestCounts();
    records[i].allocations = AllocationCalls() - allocationsBefore;
    records[i].documentsAfter = zeptest::StoreSnapshot::Take();
    records[i].outputsAfter = zeptest::OutputSnapshot::Take(run.Host());
  }

  run.StartAt(0);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!walk[i]) {
      run.RunLine(i);
      continue;
    }
    const std::string& line = lines[i];
    const LineRecord& undisturbed = records[i];
    const bool quiet = HasFlag(line, "/q");
    const bool creates = FirstWord(line) == "jsonzep_new" || FirstWord(line) == "jsonzep_parse";
    // The runner sets V_flag after everything else: the last request 188 of a line that set it.
    const bool setsFlag = undisturbed.outputsAfter.flag != ScriptRun::kUnset;
    const auto flagCount = undisturbed.requests.find(188);
    const std::string flagFault = setsFlag && flagCount != undisturbed.requests.end()
                                      ? "request 188 #" + std::to_string(flagCount->second)
                                      : std::string();

    // Every trial starts from the state the undisturbed run had before the line. Ids count
    // too: a creating line may have used one even where it left no document.
    auto inStateBefore = [&] {
      return zeptest::StoreSnapshot::Take() == undisturbed.documentsBefore &&
             zeptest::OutputSnapshot::Take(run.Host()).SameApartFromFlag(undisturbed.outputsBefore);
    };
    auto restore = [&] {
      if (creates || !inStateBefore()) {
        run.StartAt(i);
        ASSERT_TRUE(inStateBefore()) << "replay differs at line " << i;
      }
    };
    restore();
    const zeptest::StoreSnapshot before = zeptest::StoreSnapshot::Take();

    // One disturbed call, judged by what the undisturbed one did.
    auto trial = [&](const std::string& fault, auto arm) {
      const size_t handlesBefore = run.Host().LiveHandles();
      const size_t pointersBefore = run.Host().LivePointers();
      const size_t noticesBefore = run.Host().Notices().size();
      arm();
      const int32_t result = run.RunLine(i);
      run.Host().CancelFaults();
      const std::string where = script.filename().string() + ":" + std::to_string(i + 1) + " [" +
                                line + "] with " + fault + " (" + mode.name + ")";
      EXPECT_EQ(run.Host().LiveHandles(), handlesBefore) << where;
      EXPECT_EQ(run.Host().LivePointers(), pointersBefore) << where;
      if (run.Host().ProtocolFaults()) {
        const std::string history = run.Host().History();
        ADD_FAILURE() << where << ": leak or protocol fault\n"
                      << history.substr(history.size() > 800 ? history.size() - 800 : 0);
        run.StartAt(i);  // the host's record of faults is for good: start a clean one
      }
      zeptest::StoreSnapshot after = zeptest::StoreSnapshot::Take();
      const zeptest::OutputSnapshot outputs = zeptest::OutputSnapshot::Take(run.Host());
      if (fault == flagFault) {
        // The work is done and stays; the code is the one the body had, or the host's.
        EXPECT_EQ(result, undisturbed.result == 0 ? zephost::kRefused : undisturbed.result)
            << where;
        EXPECT_TRUE(after == undisturbed.documentsAfter)
            << where << ": " << undisturbed.documentsAfter.DifferenceFrom(after);
        EXPECT_TRUE(outputs.SameApartFromFlag(undisturbed.outputsAfter))
            << where << ": " << undisturbed.outputsAfter.DifferenceFrom(outputs);
        if (!quiet && undisturbed.result == 0) {
          EXPECT_GT(run.Host().Notices().size(), noticesBefore) << where << ": no message";
        }
      } else if (result == 0) {
        EXPECT_EQ(undisturbed.result, 0) << where << ": a failing call reported success";
        EXPECT_TRUE(after == undisturbed.documentsAfter)
            << where << ": success, but " << undisturbed.documentsAfter.DifferenceFrom(after);
        EXPECT_TRUE(outputs == undisturbed.outputsAfter)
            << where << ": success, but " << undisturbed.outputsAfter.DifferenceFrom(outputs);
      } else if (result != 0 && result != undisturbed.result) {
        EXPECT_TRUE(zeptest::IsDocumentedCode(result, creates) || result == zephost::kRefused)
            << where << ": code " << result;
        // Filling a text wave from a list reports a refused list or contents by code alone.
        const bool silent =
            FirstWord(line) == "jsonzep_getkeys" &&
            (fault.rfind("request 206 ", 0) == 0 || fault.rfind("allocation", 0) == 0);
        if (!quiet && !silent) {
          EXPECT_GT(run.Host().Notices().size(), noticesBefore) << where << ": no message";
        }
        // Only a failed parse leaves its new id behind, holding null.
        if (creates) after = after.WithoutNewDocument(before, true);
        EXPECT_TRUE(after == before) << where << ": " << before.DifferenceFrom(after);
      }
      return result;
    };

    for (const auto& [code, count] : records[i].requests) {
      if (StartupOnly(code)) continue;
      for (int64_t n = 1; n <= count; ++n) {
        ++gTotals.requestPoints;
        trial("request " + std::to_string(code) + " #" + std::to_string(n),
              [&] { run.Host().FailRequest(code, static_cast<int>(n)); });
        restore();
      }
    }
    for (int64_t n = 1; n <= records[i].allocations + 1; ++n) {
      ++gTotals.allocationPoints;
      const int32_t result = trial("allocation #" + std::to_string(n),
                                   [&] { run.Host().FailHandleAllocation(static_cast<int>(n)); });
      restore();
      if (result == records[i].result) break;  // the fault came after the last allocation
    }
    run.RunLine(i);
  }
}

std::vector<std::string> Scripts() {
  std::vector<std::string> scripts;
  for (const auto& entry : fs::recursive_directory_iterator(ZEP_SCRIPTS_DIR)) {
    if (entry.path().extension() == ".orv")
      scripts.push_back(fs::relative(entry.path(), ZEP_SCRIPTS_DIR).string());
  }
  std::sort(scripts.begin(), scripts.end());
  return scripts;
}

INSTANTIATE_TEST_SUITE_P(Transcripts, FaultWalk,
                         testing::Combine(testing::ValuesIn(Scripts()),
                                          testing::Range(0, static_cast<int>(std::size(kModes)))),
                         [](const testing::TestParamInfo<FaultWalk::ParamType>& param) {
                           std::string name = std::get<0>(param.param) + "_" +
                                              kModes[std::get<1>(param.param)].name;
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

// The number of fault points walked, for the record of a run.
class WalkReport : public testing::Environment {
 public:
  void TearDown() override {
    std::printf("fault points walked: %lld refused requests, %lld failed allocations\n",
                static_cast<long long>(gTotals.requestPoints),
                static_cast<long long>(gTotals.allocationPoints));
  }
};
const auto* const kReport = testing::AddGlobalTestEnvironment(new WalkReport);

}  // namespace
