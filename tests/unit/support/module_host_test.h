// The fixture of tests that drive the real module through an in-process host: the test starts
// with no documents, and at its end every document is released, no host handle is left alive
// and the module committed no protocol fault.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "abi/host_abi.h"
#include "support/test_support.h"
#include "zephost.h"

namespace zeptest {

class ModuleHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_.AttachModule(&ZEPMain);
    ASSERT_EQ(host_.Run("JSONZEP_Release /A"), 0);
    host_.ClearHistory();
  }
  void TearDown() override {
    host_.Run("JSONZEP_Release /A");
    EXPECT_EQ(host_.LiveHandles(), 0u);
    EXPECT_FALSE(host_.ProtocolFaults()) << host_.History();
  }

  zephost::RunnerFunction RunnerOf(const std::string& name) {
    return zeptest::RunnerOf(host_, name);
  }
  std::string LastNotice() const {
    return host_.Notices().empty() ? "" : host_.Notices().back().text;
  }

  zephost::Host host_;
};

}  // namespace zeptest
