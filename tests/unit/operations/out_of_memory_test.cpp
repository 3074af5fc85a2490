// Memory running out in the middle of an operation ends the operation, never the host: with
// every large heap request refused from the Nth on (as under a heap limit, where the small
// requests of the host still pass), Parse, AddValue /WAVE and Dump give 10003, the
// documents are as they were, and no host handle is left behind. Nothing may allocate while
// what was built half way is dropped: a destructor that needs memory here ends the process.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>

#include "abi/records.h"
#include "support/module_host_test.h"
#include "support/refused_allocations.h"

namespace {

// Requests of at least this many bytes are refused once armed: the module's chunks, arrays
// and texts of the large values below, never the host's small bookkeeping.
constexpr std::size_t kLargeRequest = std::size_t{64} << 10;
std::atomic<long> largeRequestsUntilFailure{-1};  // -1: never refuse

bool RefuseLargeFromTheNth(std::size_t bytes) {
  if (bytes >= kLargeRequest && largeRequestsUntilFailure.load(std::memory_order_relaxed) >= 0 &&
      largeRequestsUntilFailure.fetch_sub(1, std::memory_order_relaxed) == 0) {
    largeRequestsUntilFailure.store(0, std::memory_order_relaxed);  // and every one after
    return true;
  }
  return false;
}

}  // namespace

namespace {

class OutOfMemoryTest : public zeptest::ModuleHostTest {
 protected:
  void SetUp() override {
    ModuleHostTest::SetUp();
    // A document that stays through it all, and one large text and wave to bring in.
    ASSERT_EQ(host_.Run(R"(JSONZEP_Parse "{\"kept\": [1, \"two\", {\"three\": 3}]}")"), 0);
    ASSERT_EQ(host_.Run("variable kept = V_Value"), 0);
    std::string text = "{\"rows\": [";
    for (int i = 0; i < 20000; ++i) {
      text += "{\"name\": \"row " + std::to_string(i) + "\", \"values\": [1.5, 2, \"x\"]},";
    }
    text += "null]}";
    text_ = NewHandle(static_cast<int64_t>(text.size()));
    std::memcpy(*text_, text.data(), text.size());
    ASSERT_EQ(host_.Run("make /T=f64 /N=(1000,300) w"), 0);
  }

  void TearDown() override {
    DisposeHandle(text_);
    ModuleHostTest::TearDown();
  }

  std::string Dump(const char* id) {
    EXPECT_EQ(host_.Run(std::string("JSONZEP_Dump ") + id), 0);
    return *host_.GetString("S_Value");
  }

  // Runs `command` with the large requests refused from the nth on, for every n until the
  // command succeeds; each refusal must give 10003 and change no document. Once the module's
  // part is done, the host's own copy of a large output may be what is refused: the host's
  // refusal then ends the walk.
  template <class Run>
  void WalkFailures(const std::string& command, Run run) {
    const std::string keptBefore = Dump("kept");
    const std::size_t handlesBefore = host_.LiveHandles();
    for (long n = 0;; ++n) {
      ASSERT_LT(n, 1000) << command << " never succeeds";
      largeRequestsUntilFailure.store(n);
      zeptest::SetAllocationHook(&RefuseLargeFromTheNth);
      const int code = run();
      zeptest::SetAllocationHook(nullptr);
      largeRequestsUntilFailure.store(-1);
      if (code == 0 || LastNotice() == "Error setting S_Value.\r") {
        EXPECT_GT(n, 0) << command << " was never refused memory in its midst";
        return;
      }
      ASSERT_EQ(code, 10003) << command << " with large requests refused from the " << n
                             << "th on: " << LastNotice();
      EXPECT_EQ(Dump("kept"), keptBefore) << command << ", refused from the " << n << "th on";
      EXPECT_EQ(host_.LiveHandles(), handlesBefore) << command << ", from the " << n << "th on";
    }
  }

  Handle text_ = nullptr;
};

TEST_F(OutOfMemoryTest, ParseAddValueWaveAndDumpGive10003AndChangeNothing) {
  // The text is the host's already: the host makes nothing large for the parse.
  const zephost::RunnerFunction parse = RunnerOf("JSONZEP_Parse");
  zep::ParseRecord record{};
  record.jsonStr = {1, text_, 0};
  WalkFailures("JSONZEP_Parse", [&] { return parse(&record); });
  const double parsed = *host_.GetNumber("V_Value");
  host_.SetNumber("d", parsed);
  for (const char* command : {"JSONZEP_AddValue /WAVE=w kept, \"/w\"", "JSONZEP_Dump /IND=2 d"}) {
    WalkFailures(command, [&] { return host_.Run(command); });
  }
}

}  // namespace
