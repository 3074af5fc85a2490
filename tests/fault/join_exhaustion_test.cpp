// Joining a large document into another when memory runs out part way through the copy: the
// copy already made must go without the library's destructor, which allocates, so that the
// host gets a code and both documents stay as they were. A small model of a join of tens of
// megabytes under a limit on the process's memory.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "abi/host_abi.h"
#include "heap_faults.h"
#include "store/document_store.h"
#include "store_snapshot.h"
#include "zephost.h"

namespace {

// Arrays of integers each too large for the blocks the destination's memory carves (so each
// is a heap block of its own, as the arrays of the large join are), beside nested objects and
// arrays, so that the copy fails between arrays, inside objects and inside arrays.
constexpr int kArrays = 8;
constexpr int kElements = 5000;

std::string LargeSourceText() {
  std::string text = "{";
  for (int a = 0; a < kArrays; ++a) {
    text += "\\\"a" + std::to_string(a) + "\\\": [";
    for (int i = 0; i < kElements; ++i)
      text += (i == 0 ? "" : ",") + std::to_string(a * 100000 + i);
    text += "], ";
  }
  text +=
      "\\\"o\\\": {\\\"k\\\": [[1, 2], {\\\"t\\\": \\\"text long enough to need a block\\\"}]}}";
  return text;
}

class JoinExhaustion : public testing::TestWithParam<zeptest::HeapFault> {
 protected:
  void SetUp() override {
    zep::DocumentStore::Instance().ReleaseAllDocuments();
    host_.AttachModule(&ZEPMain);
    ASSERT_EQ(host_.Run("JSONZEP_Parse \"" + LargeSourceText() + "\""), 0);
    ASSERT_EQ(host_.Run("variable src = V_Value"), 0);
    ASSERT_EQ(host_.Run("JSONZEP_New"), 0);
    ASSERT_EQ(host_.Run("variable dst = V_Value"), 0);
  }
  void TearDown() override { zep::DocumentStore::Instance().ReleaseAllDocuments(); }

  zephost::Host host_;
};

// Memory runs out from the join's first allocation on, then from its second on, and so on,
// until one is late enough for the join to succeed.
TEST_P(JoinExhaustion, ACopyFailingPartWayLeavesBothDocumentsAsTheyWere) {
  const zeptest::HeapFault how = GetParam();
  const std::string join = "JSONZEP_AddValue /JOIN=src dst, \"\"";
  const zeptest::StoreSnapshot before = zeptest::StoreSnapshot::Take();
  int64_t n = 1;
  for (;; ++n) {
    host_.ClearHistory();
    zeptest::ArmHeapFault(n, how);
    const int32_t result = host_.Run(join);
    zeptest::DisarmHeapFault();
    if (result == 0) break;
    ASSERT_EQ(result, 10003) << "failing from allocation " << n;
    EXPECT_TRUE(zeptest::StoreSnapshot::Take() == before) << "failing from allocation " << n;
    EXPECT_EQ(host_.LiveHandles(), 0u);
    EXPECT_EQ(host_.LivePointers(), 0u);
    EXPECT_FALSE(host_.ProtocolFaults());
    // With small blocks still to be had the failure is reported; with none, the code alone
    // reaches the host.
    if (how == zeptest::HeapFault::kLargeFromThenOn) {
      EXPECT_EQ(host_.History(),
                "\xE2\x80\xA2 JSONZEP_AddValue /JOIN=src dst, \"\"\n"
                "BUG: Encountered an unexpected C++ exception: std::bad_alloc\n"
                "Stacktrace: ProcA->ProcB\n"
                "  ** error 10003\n");
    } else {
      EXPECT_EQ(host_.History(),
                "\xE2\x80\xA2 JSONZEP_AddValue /JOIN=src dst, \"\"\n  ** error 10003\n");
    }
  }
  // At least one failure inside the copy of each array; then the join that succeeded is whole.
  EXPECT_GT(n, kArrays);
  ASSERT_EQ(host_.Run("JSONZEP_GetValue /V dst, \"/a7/4999\""), 0);
  EXPECT_EQ(host_.GetNumber("V_Value"), 704999.0);
  ASSERT_EQ(host_.Run("JSONZEP_GetValue /T dst, \"/o/k/1/t\""), 0);
  EXPECT_EQ(host_.GetString("S_Value"), "text long enough to need a block");
}

INSTANTIATE_TEST_SUITE_P(Modes, JoinExhaustion,
                         testing::Values(zeptest::HeapFault::kFromThenOn,
                                         zeptest::HeapFault::kLargeFromThenOn),
                         [](const testing::TestParamInfo<zeptest::HeapFault>& param) {
                           return param.param == zeptest::HeapFault::kFromThenOn
                                      ? std::string("EveryAllocation")
                                      : std::string("EveryLargeAllocation");
                         });

}  // namespace
