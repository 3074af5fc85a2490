// A Parse holds no lock but its own new document's while it reads and builds: a thread whose
// Parse is held up inside its body (here at the request that hands out its id) does not stop
// another thread from reading, making and releasing other documents meanwhile. Shown by
// events: the Parse is let go only once the other thread has finished, so a lock shared by
// the two would hold both forever (the wait below turns that into a failure).
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "abi/host_abi.h"
#include "abi/records.h"
#include "thread_records.h"
#include "zephost.h"

namespace {

using zepthreads::String;
using zepthreads::Text;

// The Parse is held at the request that hands out its id.
zepthreads::HoldingPoint gParse;
thread_local bool tHoldAtNewId = false;

// Record mode: every request travels in a call block of its own.
void Intercept(void* block) {
  const zepthreads::SentRequest request = zepthreads::RequestOf(block);
  if (tHoldAtNewId && request.code == zephost::request::kSetNumericVariable &&
      std::string(request.Text(0)) == "V_Value") {
    tHoldAtNewId = false;
    EXPECT_TRUE(gParse.HoldHere()) << "the other thread's operations waited for the Parse";
  }
  zephost::Host::CallbackEntry(block);
}

TEST(ParseBesideRead, AParseHeldInsideItsBodyHoldsUpNoOtherDocument) {
  zephost::Host host;
  host.AttachModule(&ZEPMain);
  ASSERT_TRUE(host.RecordMode());
  const auto runners = zepthreads::RunnersOf(host);
  ASSERT_EQ(host.Run("JSONZEP_Parse \"{\\\"a\\\": [1, {\\\"b\\\": true}]}\""), 0);
  const double other = *host.GetNumber("V_Value");
  host.InterposeCallback(&Intercept);

  int32_t parseResult = -1;
  std::thread parser([&] {
    Text text(R"({"long": "parse"})");
    zep::ParseRecord parse{};
    parse.jsonStr = String(text);
    tHoldAtNewId = true;
    parseResult = runners.at("JSONZEP_Parse")(&parse);
  });
  gParse.WaitUntilHeld();
  // Meanwhile: a read of another document, a new document and its release.
  {
    Text path("/a/1/b");
    zep::PathRecord getType{};
    getType.jsonId = {1, other, 1};
    getType.jsonPath = String(path);
    EXPECT_EQ(runners.at("JSONZEP_GetType")(&getType), 0);
  }
  zep::NewRecord fresh{};
  EXPECT_EQ(runners.at("JSONZEP_New")(&fresh), 0);
  zep::ReleaseRecord release{};
  release.jsonId = {1, other, 1};
  EXPECT_EQ(runners.at("JSONZEP_Release")(&release), 0);
  gParse.LetGo();
  parser.join();
  EXPECT_EQ(parseResult, 0);

  // The ids: the held Parse took its slot first.
  ASSERT_EQ(host.Run("JSONZEP_Dump /IND=-1 " + std::to_string(static_cast<int64_t>(other) + 1)), 0);
  EXPECT_EQ(*host.GetString("S_Value"), R"({"long":"parse"})");
  ASSERT_EQ(host.Run("JSONZEP_Dump /IND=-1 " + std::to_string(static_cast<int64_t>(other) + 2)), 0);
  EXPECT_EQ(*host.GetString("S_Value"), "null");
  ASSERT_EQ(host.Run("JSONZEP_Release /A"), 0);
  EXPECT_EQ(host.LiveHandles(), 0u);
  EXPECT_FALSE(host.ProtocolFaults()) << host.History();
}

}  // namespace
