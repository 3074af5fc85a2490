// Operations on an array nested as deep as a document may be, run on a host thread with a
// 64 KiB stack: every walk of the element (the shape measurement, the fills, the reads, the
// copies and the dump) must keep off the caller's stack or stay within it.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "abi/host_abi.h"
#include "json/json.h"
#include "support/test_support.h"
#include "zephost.h"

namespace {

constexpr std::size_t kSmallStackBytes = std::size_t{64} << 10;

struct DeepCase {
  const char* line;  // d is the deep document, e an empty one
  int result;
  const char* lastNotice;  // the message of a refusal, or null
};

const DeepCase kDeepCases[] = {
    {"JSONZEP_GetMaxArraySize d, \"\", shape", 0, nullptr},
    {"JSONZEP_GetMaxArraySize /FREE d, \"\", shape", 0, nullptr},
    {"JSONZEP_GetValue /WAVE=w d, \"\"", 10011, "Referenced array has more than 4 dimensions.\r"},
    {"JSONZEP_GetValue /TWAV=t d, \"\"", 10011, "Referenced array has more than 4 dimensions.\r"},
    {"JSONZEP_GetValue /V d, \"\"", 10012, "Unexpected json type array\r"},
    {"JSONZEP_GetValue /L=l d, \"\"", 10011, "Path must point to an integer number.\r"},
    {"JSONZEP_GetType d, \"\"", 0, nullptr},
    {"JSONZEP_GetArraySize d, \"\"", 0, nullptr},
    {"JSONZEP_Dump d", 0, nullptr},
    {"JSONZEP_AddValue /JOIN=d e, \"\"", 0, nullptr},
};

TEST(DeepArrays, EveryWalkRunsAtTheDepthLimitOnA64KiBStack) {
  zephost::Host host;
  host.AttachModule(&ZEPMain);
  const std::size_t depth = zep::kMaxNestingDepth;
  const std::string deep = std::string(depth, '[') + "1" + std::string(depth, ']');
  ASSERT_EQ(host.Run("JSONZEP_Parse \"" + deep + "\""), 0) << host.History();
  ASSERT_EQ(host.Run("variable d = V_Value"), 0);

  for (const DeepCase& c : kDeepCases) {
    ASSERT_EQ(host.Run("JSONZEP_New"), 0);
    ASSERT_EQ(host.Run("variable e = V_Value"), 0);
    int result = -1;
    zeptest::OnStackOf(kSmallStackBytes, [&] { result = host.Run(c.line); });
    EXPECT_EQ(result, c.result) << c.line;
    if (c.lastNotice != nullptr) {
      ASSERT_FALSE(host.Notices().empty()) << c.line;
      EXPECT_EQ(host.Notices().back().text, c.lastNotice) << c.line;
    }
    EXPECT_EQ(host.Run("JSONZEP_Release e"), 0);
  }
  // The shape has one point per level, each holding 1.
  zephost::Wave* shape = host.FindWave("shape");
  ASSERT_NE(shape, nullptr);
  ASSERT_EQ(shape->Type(), 128);
  ASSERT_EQ(shape->Points(), static_cast<int64_t>(depth));
  std::vector<int64_t> levels(depth);
  std::memcpy(levels.data(), shape->Data(), depth * sizeof(int64_t));
  EXPECT_EQ(levels, std::vector<int64_t>(depth, 1));
  // The deep dump is written on a thread of its own into the calling thread's kept buffer;
  // the shallow dump after it reuses that buffer and must hold nothing of the deep text.
  ASSERT_EQ(host.Run("JSONZEP_Dump /IND=-1 d"), 0);
  EXPECT_EQ(host.GetString("S_Value"), deep);
  ASSERT_EQ(host.Run("JSONZEP_Parse \"[2]\""), 0);
  ASSERT_EQ(host.Run("JSONZEP_Dump /IND=-1 V_Value"), 0);
  EXPECT_EQ(host.GetString("S_Value"), "[2]");
  EXPECT_EQ(host.Run("JSONZEP_Release /A"), 0);
  EXPECT_EQ(host.LiveHandles(), 0u);
  EXPECT_FALSE(host.ProtocolFaults()) << host.History();
}

}  // namespace
