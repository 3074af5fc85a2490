// ZEPMain is called from the host's own frames: whatever fails while the module starts must
// come back as the result word and the return value, never as an exception through the host.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

#include "abi/host_abi.h"
#include "abi/orvan_exception.h"
#include "entry/operation_table.h"
#include "support/refused_allocations.h"
#include "zephost.h"

namespace {

// The allocation to refuse, counted on this thread from the start of ZEPMain; -1 refuses none.
thread_local long tAllocationsBeforeFailure = -1;
thread_local bool tAllocationRefused = false;

// Asked by every plain allocation inside ZEPMain; only an armed count refuses one.
bool RefuseCounted(std::size_t) {
  if (tAllocationsBeforeFailure >= 0 && tAllocationsBeforeFailure-- == 0) {
    tAllocationRefused = true;
    return true;
  }
  return false;
}

}  // namespace

namespace {

long gRefuseAllocation = -1;
bool gEscaped = false;

// ZEPMain as the host calls it, with the gRefuseAllocation-th allocation inside it refused
// (those of the host's answers to its requests included) and an escaping exception noted.
int32_t ZEPMainWithRefusedAllocation(void** record) {
  tAllocationRefused = false;
  tAllocationsBeforeFailure = gRefuseAllocation;
  zeptest::SetAllocationHook(&RefuseCounted);
  try {
    const int32_t returned = ZEPMain(record);
    zeptest::SetAllocationHook(nullptr);
    tAllocationsBeforeFailure = -1;
    return returned;
  } catch (...) {
    zeptest::SetAllocationHook(nullptr);
    tAllocationsBeforeFailure = -1;
    gEscaped = true;
    return -1;
  }
}

// Refuses each allocation inside ZEPMain in turn, until a start meets none.
void WalkRefusedAllocations(const zephost::HostSettings& settings) {
  const long operations = static_cast<long>(zep::OperationTable().size());
  bool started = false;
  for (gRefuseAllocation = 0; !started && gRefuseAllocation < 100000; ++gRefuseAllocation) {
    SCOPED_TRACE("allocation " + std::to_string(gRefuseAllocation) + " refused");
    gEscaped = false;
    zephost::Host host(settings);
    host.AttachModule(&ZEPMainWithRefusedAllocation);
    ASSERT_FALSE(gEscaped) << "an exception left ZEPMain";
    if (!tAllocationRefused) {
      started = true;
      EXPECT_EQ(host.ZepMainResultWord(), 0);
      EXPECT_EQ(host.ZepMainReturn(), 0);
      EXPECT_EQ(static_cast<long>(host.Operations().size()), operations);
    } else {
      EXPECT_EQ(host.ZepMainResultWord(), zep::ERR_INTERNAL_EXCEPTION);
      EXPECT_EQ(host.ZepMainReturn(), 1);
    }
    EXPECT_EQ(host.LiveHandles(), 0u);
    EXPECT_EQ(host.LivePointers(), 0u);
  }
  EXPECT_TRUE(started) << "the start never ran without meeting the refused allocation";
  EXPECT_GT(gRefuseAllocation, 1) << "no allocation was refused at all";
}

TEST(ZepMain, AnAllocationRefusedAnywhereInTheStartBecomesTheResultWord) {
  WalkRefusedAllocations({});
}

// A host that does not tell its version: the module reads it from the host's file into a block
// of the host's memory, which must be given back on every way out. (Native only: on Windows
// the module asks the system for the real file's version, which the test host cannot play.)
TEST(ZepMain, AnAllocationRefusedWhileTheVersionIsReadFromTheFileLeavesNoBlock) {
  zephost::HostSettings settings;
  settings.answer238 = false;
  WalkRefusedAllocations(settings);
}

// A module that started after a failed start works: nothing of the failed one stays behind.
TEST(ZepMain, AStartAfterAFailedOneRegistersEveryOperation) {
  {
    zephost::Host failed;
    gRefuseAllocation = 0;
    failed.AttachModule(&ZEPMainWithRefusedAllocation);
    ASSERT_EQ(failed.ZepMainReturn(), 1);
  }

  zephost::Host host;
  host.AttachModule(&ZEPMain);
  EXPECT_EQ(host.ZepMainResultWord(), 0);
  EXPECT_EQ(host.Operations().size(), zep::OperationTable().size());
  EXPECT_EQ(host.Run("JSONZEP_Parse \"[1]\""), 0);
  EXPECT_EQ(host.Run("JSONZEP_Release /A"), 0);
}

}  // namespace
