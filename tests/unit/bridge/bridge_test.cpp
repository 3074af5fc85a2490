// The bridge as a host sees it: version detection, the choice of calling mode, the memory
// functions, and the main-thread guard.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <type_traits>

#include "abi/host_abi.h"
#include "entry/operation_table.h"
#include "zephost.h"

namespace {

// Request numbers as the host counts them; the tests pass them to RequestCount to see how often
// the module made each request.
constexpr int32_t kUseCallRecords = 221;
constexpr int32_t kGetFunctionTable = 292;
constexpr int32_t kRegisterOperation = 187;
// A host that the module accepts gets every operation of the table registered.
constexpr int64_t kAllOperations =
    std::tuple_size_v<std::remove_cvref_t<decltype(zep::OperationTable())>>;

// One host setup and what loading must lead to. Where answer238 is false the cases set hostVersion
// to 0, so the version can come only from fileVersion: {8, 0, 4, 0} must be treated like 804 and
// {6, 2, 0, 0} like 620. With neither source the module must refuse to load.
struct VersionCase {
  const char* name;
  int32_t hostVersion;
  bool answer238;
  std::optional<std::array<uint16_t, 4>> fileVersion;
  int64_t expectedResult;  // ZEPMain's result word
  int64_t requests221;
  int64_t requests292;
  int64_t registrations;
};

class HostVersionTest : public ::testing::TestWithParam<VersionCase> {};

// The settings go into the host before AttachModule, because the module decides everything while
// it is being attached. The request counts show how far it got: a refused host must see no request
// for the function table and no registration.
TEST_P(HostVersionTest, DecidesModeTableAndAcceptance) {
  const VersionCase& c = GetParam();
  zephost::HostSettings settings;
  settings.hostVersion = c.hostVersion;
  settings.answer238 = c.answer238;
  settings.fileVersion = c.fileVersion;
  zephost::Host host(settings);
  host.AttachModule(&ZEPMain);
  EXPECT_EQ(host.ZepMainResultWord(), c.expectedResult);
  // The return value says only whether loading failed, as 0 or 1; the code itself, such as 10001,
  // is in the result word.
  EXPECT_EQ(host.ZepMainReturn(), c.expectedResult == 0 ? 0 : 1);
  EXPECT_EQ(host.RequestCount(kUseCallRecords), c.requests221);
  EXPECT_EQ(host.RequestCount(kGetFunctionTable), c.requests292);
  EXPECT_EQ(host.RequestCount(kRegisterOperation), c.registrations);
  EXPECT_EQ(host.LivePointers(), 0u) << "the version block is given back";
}

// The cases sit on both sides of two limits. From 620 on, record mode is requested, so 619 gives
// no request 221 and 620 gives one. From 800 on, the host is accepted, so 799 still gives that one
// request but ends with 10001.
INSTANTIATE_TEST_SUITE_P(
    Versions, HostVersionTest,
    ::testing::Values(VersionCase{"answered804", 804, true, std::nullopt, 0, 1, 1, kAllOperations},
                      VersionCase{"answered800", 800, true, std::nullopt, 0, 1, 1, kAllOperations},
                      VersionCase{"answered799", 799, true, std::nullopt, 10001, 1, 0, 0},
                      VersionCase{"answered620", 620, true, std::nullopt, 10001, 1, 0, 0},
                      VersionCase{"answered619", 619, true, std::nullopt, 10001, 0, 0, 0},
                      VersionCase{"fileVersion804", 0, false, std::array<uint16_t, 4>{8, 0, 4, 0},
                                  0, 1, 1, kAllOperations},
                      VersionCase{"fileVersion620", 0, false, std::array<uint16_t, 4>{6, 2, 0, 0},
                                  10001, 1, 0, 0},
                      VersionCase{"noVersionAtAll", 0, false, std::nullopt, 10001, 0, 0, 0}),
    [](const ::testing::TestParamInfo<VersionCase>& param) {
      // The case name becomes part of the test name, so it must be unique and hold only letters,
      // digits and underscores.
      return std::string(param.param.name);
    });

TEST(Bridge, RecordModeOnlyWhenTheHostAcceptsIt) {
  for (bool accept : {true, false}) {
    zephost::HostSettings settings;
    settings.acceptRecords = accept;
    zephost::Host host(settings);
    host.AttachModule(&ZEPMain);
    EXPECT_EQ(host.RecordMode(), accept);
    // An operation is run in both modes, since the mode flag alone would not show that calls get
    // through.
    EXPECT_EQ(host.Run("JSONZEP_New"), 0);
    EXPECT_FALSE(host.ProtocolFaults()) << host.History();
  }
}

TEST(Bridge, FilledMemoryTableReplacesTheExports) {
  for (bool table : {true, false}) {
    zephost::HostSettings settings;
    settings.fillMemoryTable = table;
    zephost::Host host(settings);
    host.AttachModule(&ZEPMain);
    // Counted after attaching, so that handles made during loading do not affect the comparison
    // below.
    const int64_t exportsBefore = host.ExportCallCount("NewHandle");
    // An unexpected exception asks the host for its stack through a new handle.
    EXPECT_EQ(host.Run("JSONZEP_Parse \"1e400\""), 10003);
    // With the table filled the export count must stand still; without it the count must grow.
    // Table entry 0 must show the opposite.
    EXPECT_EQ(host.ExportCallCount("NewHandle") > exportsBefore, !table);
    EXPECT_EQ(host.TableCallCount(0) > 0, table);
    EXPECT_EQ(host.LiveHandles(), 0u);
  }
}

// The steps share one host and depend on their order: the tick count only moves forward, and the
// message boxes add up from step to step.
TEST(Bridge, OffTheMainThreadTheStackIsRefusedWithOneWarningBox) {
  zephost::Host host;
  host.AttachModule(&ZEPMain);
  host.Run("JSONZEP_Release /A");
  host.ClearHistory();

  // Before tick 3600 no box is shown; the stack request is refused all the same.
  host.SetTickCount(100);
  EXPECT_EQ(host.RunOnSecondThread("JSONZEP_Parse \"1e400\""), 10003);
  EXPECT_TRUE(host.MessageBoxes().empty());
  EXPECT_NE(host.History().find("Stacktrace: unknown stacktrace"), std::string::npos)
      << host.History();

  host.SetTickCount(3600);
  EXPECT_EQ(host.RunOnSecondThread("JSONZEP_Parse \"1e400\""), 10003);
  ASSERT_EQ(host.MessageBoxes().size(), 1u);
  EXPECT_EQ(host.MessageBoxes()[0].caption, "Emergency");
  EXPECT_EQ(host.MessageBoxes()[0].text, "BUG: GetOrvanRTStackInfo is not threadsafe.\r");

  // Within the next 3600 ticks no second box.
  host.SetTickCount(7199);
  host.RunOnSecondThread("JSONZEP_Parse \"1e400\"");
  EXPECT_EQ(host.MessageBoxes().size(), 1u);
  // The box came at tick 3600, so 7199 is 3599 ticks later and still silent, while 7200 is exactly
  // 3600 later and brings the second box.
  host.SetTickCount(7200);
  host.RunOnSecondThread("JSONZEP_Parse \"1e400\"");
  EXPECT_EQ(host.MessageBoxes().size(), 2u);

  // On the main thread the host's stack text is used.
  host.ClearHistory();
  // The history was cleared just before, so the stack text found here can come only from this
  // call.
  EXPECT_EQ(host.Run("JSONZEP_Parse \"1e400\""), 10003);
  EXPECT_NE(host.History().find("Stacktrace: ProcA->ProcB"), std::string::npos) << host.History();
  EXPECT_EQ(host.LiveHandles(), 0u);
  host.Run("JSONZEP_Release /A");
}

}  // namespace
