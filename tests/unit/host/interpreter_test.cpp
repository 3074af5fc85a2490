// How zephost fills runtime parameter records from command lines, and its script rules.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fake_module.h"
#include "waves.h"
#include "zephost.h"

extern "C" int64_t GetHandleSize(char** h);

namespace {

using fake_module::Call;
using fake_module::Slot;

std::vector<unsigned char> gRecord;
std::string gStrings;  // the texts of the string handles, read while the runner runs

template <typename T>
T At(int64_t offset) {
  T v;
  std::memcpy(&v, gRecord.data() + offset, sizeof v);
  return v;
}

constexpr const char* kTemplate =
    "FAKE_Rec /A /B=number:b /C[=number:c] /D=[number:d] /S=string:s /W=wave:w "
    "/F=DataFolderAndName:{f, real} number:n, [string:t]";
// /A 0; /B 4/8/16; /C 20/24/32; /D 36/40/48; /S 52/56/64; /W 68/72/80; /F 84/88/352;
// n 356/360/368; t 372/376/384; trailer 388; size 404.
constexpr int64_t kSize = 404;

int32_t RecordRunner(void* p) {
  gRecord.assign(static_cast<unsigned char*>(p), static_cast<unsigned char*>(p) + kSize);
  gStrings.clear();
  for (int64_t offset : {56, 376}) {
    char** h;
    std::memcpy(&h, gRecord.data() + offset, sizeof h);
    gStrings += h ? std::string(*h, static_cast<size_t>(GetHandleSize(h))) : "(null)";
    gStrings += "|";
  }
  return 0;
}

int32_t FailingRunner(void*) { return 10005; }

void MessageEntry() {
  void** record = fake_module::Get().record;
  if (record == nullptr) return;  // no host record: nothing to answer in
  auto* r = static_cast<unsigned char*>(*record);
  int16_t code;
  std::memcpy(&code, r + 50, 2);
  int64_t answer = int64_t{code} * 2;
  std::memcpy(r + 6, &answer, 8);
}

int32_t RecordZepMain(void** record) {
  auto& s = fake_module::Get();
  s = {};
  s.record = record;
  if (Call(221, {1}) == 0) s.records = true;
  void (*entry)() = &MessageEntry;
  std::memcpy(static_cast<unsigned char*>(*record) + 26, &entry, sizeof entry);
  Call(187, {Slot(kTemplate), Slot(""), Slot(""), static_cast<uint64_t>(kSize),
             reinterpret_cast<uint64_t>(&RecordRunner), 2});
  Call(187,
       {Slot("FAKE_Fail"), Slot(""), Slot(""), 16, reinterpret_cast<uint64_t>(&FailingRunner), 2});
  int64_t zero = 0;
  std::memcpy(static_cast<unsigned char*>(*record) + 6, &zero, 8);
  return 0;
}

class Interpreter : public ::testing::Test {
 protected:
  void SetUp() override { host_.AttachModule(&RecordZepMain); }
  zephost::Host host_;
};

TEST_F(Interpreter, RecordFromAFullCommandLine) {
  host_.Run("newfolder root:sub");
  host_.Run("make /T=i32 w = {1}");
  host_.Run("string s = \"q\"");
  ASSERT_EQ(
      host_.Run("fake_rec /f=root:sub:dest /D /C=-2 /b=0x10 /A /S=(s + \"\\x00r\") /W=w 3, \"t\""),
      0)
      << host_.History();
  EXPECT_EQ(At<int32_t>(0), 1);
  EXPECT_EQ(At<int32_t>(4), 1);
  EXPECT_EQ(At<double>(8), 16);
  EXPECT_EQ(At<int32_t>(16), 0);  // required value: no "value written" word
  EXPECT_EQ(At<int32_t>(20), 1);
  EXPECT_EQ(At<double>(24), -2);
  EXPECT_EQ(At<int32_t>(32), 1);  // optional value written
  EXPECT_EQ(At<int32_t>(36), 1);
  EXPECT_EQ(At<int32_t>(48), 0);  // optional parameter given without value
  EXPECT_EQ(gStrings, std::string("q\0r|t|", 6));
  EXPECT_EQ(At<void**>(72), host_.FindWave("w")->Handle());
  EXPECT_NE(At<void*>(88), nullptr);
  EXPECT_STREQ(reinterpret_cast<const char*>(gRecord.data() + 96), "dest");
  int32_t ref = At<int32_t>(352);
  void* subFolder = At<void*>(88);
  EXPECT_NE(ref, 0);
  EXPECT_EQ(At<double>(360), 3);
  EXPECT_EQ(At<int32_t>(372), 1);
  EXPECT_EQ(At<int32_t>(384), 1);  // optional main parameter written
  EXPECT_EQ(At<int32_t>(388), 0);
  EXPECT_EQ(At<int32_t>(392), 0);
  EXPECT_EQ(host_.LiveHandles(), 0u);  // the string handles were the host's and are gone

  ASSERT_EQ(host_.Run("inproc FAKE_Rec /F=other /W=_null_ 1"), 0);
  EXPECT_NE(At<int32_t>(352), ref);     // every destination gets its own reference
  EXPECT_NE(At<void*>(88), subFolder);  // root, not root:sub
  EXPECT_EQ(At<void**>(72), nullptr);
  EXPECT_EQ(At<int32_t>(68), 1);
  EXPECT_EQ(At<int32_t>(372), 0);
  EXPECT_EQ(gStrings, "(null)|(null)|");
  EXPECT_EQ(At<int32_t>(388), 1);
  EXPECT_EQ(At<int32_t>(392), 1);
}

TEST_F(Interpreter, SyntaxErrorsDoNotCallTheRunner) {
  const char* bad[] = {
      "FAKE_Rec",                   // n missing
      "FAKE_Rec /B 1",              // /B needs a value
      "FAKE_Rec /A=1 1",            // /A takes none
      "FAKE_Rec /A /A 1",           // twice
      "FAKE_Rec /S=1 1",            // string expected
      "FAKE_Rec 1, 2",              // t is a string
      "FAKE_Rec 1, \"a\", 3",       // too many
      "FAKE_Rec /W=nowave 1",       // no such wave
      "FAKE_Rec /F=root:none:x 1",  // no such folder
      "FAKE_Rec \"a\"",             // n is a number
      "FAKE_Other",                 // unknown
  };
  for (const char* line : bad) {
    SCOPED_TRACE(line);
    gRecord.clear();
    EXPECT_EQ(host_.Run(line), -1);
    EXPECT_TRUE(gRecord.empty());
  }
  EXPECT_EQ(host_.LiveHandles(), 0u);
  EXPECT_FALSE(host_.ProtocolFaults());
}

TEST_F(Interpreter, ScriptsGoOnAfterErrorsUnlessToldToStop) {
  EXPECT_FALSE(host_.RunScript("# a comment\n\nFAKE_Fail\nprint 1\n"));
  EXPECT_EQ(host_.History(), "• FAKE_Fail\n  ** error 10005\n• print 1\n1\n");
  host_.ClearHistory();
  EXPECT_FALSE(host_.RunScript("set stop-on-error on\nFAKE_Fail\nprint 2\n"));
  EXPECT_EQ(host_.History(), "• set stop-on-error on\n• FAKE_Fail\n  ** error 10005\n");
}

TEST_F(Interpreter, VariablesAndMessages) {
  host_.RunScript(
      "variable x = 2^10\nstring s = \"a\" + \"\\r\"\nx = x + 1\nprint x, s, strlen(s)\n"
      "x = \"no\"\nmessage 21\n");
  EXPECT_EQ(
      host_.History(),
      "• variable x = 2^10\n• string s = \"a\" + \"\\r\"\n• x = x + 1\n• print x, s, strlen(s)\n"
      "1025  a\\r  2\n• x = \"no\"\n  ** syntax: \"x\" is a number\n• message 21\n"
      "message 21 answered 42\n");
  EXPECT_EQ(host_.GetNumber("x"), 1025);
  EXPECT_EQ(host_.GetString("s"), "a\r");
}

}  // namespace
