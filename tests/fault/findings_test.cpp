// Regression tests of what the fault walk and the fuzzers found.
#include <gtest/gtest.h>

#include <string>

#include "abi/host_abi.h"
#include "store/document_store.h"
#include "zephost.h"

namespace {

class Findings : public testing::Test {
 protected:
  void SetUp() override {
    zep::DocumentStore::Instance().ReleaseAllDocuments();
    host_.AttachModule(&ZEPMain);
  }
  void TearDown() override { zep::DocumentStore::Instance().ReleaseAllDocuments(); }
  zephost::Host host_;
};

// The report of an unexpected exception asks the host for its call chain in a handle of its
// own. When that handle cannot be made, the host must not be handed a null one to fill.
TEST_F(Findings, UnexpectedExceptionWithoutStackHandleReportsUnknownStack) {
  host_.ClearHistory();
  host_.FailHandleAllocation(1);
  EXPECT_EQ(host_.Run("JSONZEP_Parse \"1e400\""), 10003);
  EXPECT_EQ(host_.RequestCount(216), 0);
  EXPECT_EQ(host_.History(),
            "\xE2\x80\xA2 JSONZEP_Parse \"1e400\"\n"
            "BUG: Encountered an unexpected C++ exception: [json.exception.out_of_range.406] "
            "number overflow parsing '1e400'\n"
            "Stacktrace: unknown stacktrace\n"
            "  ** error 10003\n");
  EXPECT_FALSE(host_.ProtocolFaults());
  EXPECT_EQ(host_.LiveHandles(), 0u);
}

}  // namespace
