// A Release /A waits for the operations in flight: a GetValue held up inside its body (at its
// first output, with the element it reads in hand) still reads its document when let go, and
// the Release ends only after it. The Release is given every chance to end first (it runs
// while the read is held, and the read is let go only after a grace period or once the
// Release has ended); a Release that did not wait would be seen to have ended, and would
// leave the read with a freed element, which the sanitizer builds report.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "abi/host_abi.h"
#include "abi/records.h"
#include "thread_records.h"
#include "zephost.h"

namespace {

using zepthreads::String;
using zepthreads::Text;

// The read is held at its first output, with the element it reads in hand.
zepthreads::HoldingPoint gRead;
std::atomic<bool> gReleaseEnded{false};
bool gReleaseEndedBeforeTheRead = false;
thread_local bool tHoldAtFirstOutput = false;

void Intercept(void* block) {
  if (tHoldAtFirstOutput &&
      zepthreads::RequestOf(block).code == zephost::request::kSetNumericVariable) {
    tHoldAtFirstOutput = false;
    EXPECT_TRUE(gRead.HoldHere()) << "the read was never let go";
    gReleaseEndedBeforeTheRead = gReleaseEnded;
  }
  zephost::Host::CallbackEntry(block);
}

TEST(ReleaseWaits, ReleaseAllWaitsForAReadInFlight) {
  gReleaseEnded = false;
  gReleaseEndedBeforeTheRead = false;
  zephost::Host host;
  host.AttachModule(&ZEPMain);
  ASSERT_TRUE(host.RecordMode());
  const auto runners = zepthreads::RunnersOf(host);
  ASSERT_EQ(host.Run("JSONZEP_Parse \"{\\\"deep\\\": {\\\"x\\\": 2.5}}\""), 0);
  const double id = *host.GetNumber("V_Value");
  host.InterposeCallback(&Intercept);

  int32_t readResult = -1;
  std::thread reader([&] {
    Text path("/deep/x");
    zep::GetValueRecord get{};
    get.v.given = 1;
    get.jsonId = {1, id, 1};
    get.jsonPath = String(path);
    tHoldAtFirstOutput = true;
    readResult = runners.at("JSONZEP_GetValue")(&get);
  });
  gRead.WaitUntilHeld();
  int32_t releaseResult = -1;
  std::thread releaser([&] {
    zep::ReleaseRecord all{};
    all.all.given = 1;
    releaseResult = runners.at("JSONZEP_Release")(&all);
    gReleaseEnded = true;
  });
  // The grace period only makes a Release that does not wait likely to be caught; a
  // Release that waits passes however long it is.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
  while (!gReleaseEnded && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  gRead.LetGo();
  reader.join();
  releaser.join();

  EXPECT_FALSE(gReleaseEndedBeforeTheRead) << "the Release did not wait for the read";
  EXPECT_EQ(readResult, 0);
  EXPECT_EQ(*host.GetNumber("V_Value"), 2.5) << "the read got its value";
  EXPECT_EQ(releaseResult, 0);
  EXPECT_EQ(host.Run("JSONZEP_GetType /Q " + std::to_string(static_cast<int64_t>(id)) + ", \"\""),
            10005);
  EXPECT_EQ(host.LiveHandles(), 0u);
  EXPECT_FALSE(host.ProtocolFaults()) << host.History();
}

}  // namespace
