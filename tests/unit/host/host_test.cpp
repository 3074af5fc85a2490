// zephost's own behaviour, driven by a fake module that speaks the protocol directly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "fake_module.h"
#include "zephost.h"

extern "C" {
// Declared by hand with C linkage, so nothing but care keeps these signatures equal to the host's
// definitions: C names carry no types, and a difference would still link.
char** NewHandle(int64_t size);
int64_t GetHandleSize(char** h);
void SetHandleSize(char** h, int64_t size);
int32_t MemError(void);
void DisposeHandle(char** h);
void* NewPtr(int64_t size);
void DisposePtr(void* p);
uint32_t TickCount(void);
void* GetOrvanModule(void);
uint32_t GetModuleFileNameA(void* module, char* buffer, uint32_t size);
uint32_t GetFileVersionInfoSizeA(const char* file, uint32_t* ignored);
int32_t GetFileVersionInfoA(const char* file, uint32_t ignored, uint32_t size, void* data);
int32_t VerQueryValueA(const void* block, const char* subBlock, void** value, uint32_t* length);
int32_t MessageBoxA(void* owner, const char* text, const char* caption, uint32_t type);
}

namespace {

using fake_module::Call;
using fake_module::Slot;

// Copies the bytes because the parameter records are packed: a double at offset 4 could not be
// read through a pointer without breaking its alignment.
template <typename T>
T At(void* record, int64_t offset) {
  T v;
  std::memcpy(&v, static_cast<unsigned char*>(record) + offset, sizeof v);
  return v;
}

// The length comes from the handle, not from a closing NUL, so bytes after a NUL are kept.
std::string HandleText(char** h) {
  if (h == nullptr) return "(null)";
  return std::string(*h, static_cast<size_t>(GetHandleSize(h)));
}

// Prints what the host put into the parameter record, so the tests can compare it as text. Each
// flag has an int32 telling whether it was given, followed by its value: /Z at 0 with its number
// at 4 and, at 12, whether that number was given. The text handle at 40 is not disposed here, and
// the tests still expect none alive, so freeing it is the host's part.
int32_t EchoRunner(void* p) {
  std::string text = HandleText(At<char**>(p, 40));
  std::string line = "echo " + text;
  if (At<int32_t>(p, 0)) line += " /Z";
  if (At<int32_t>(p, 12)) line += "=" + std::to_string(At<double>(p, 4));
  if (At<int32_t>(p, 16)) line += " /Q";
  if (At<int32_t>(p, 20)) line += " /N=" + std::to_string(At<double>(p, 24));
  if (At<int32_t>(p, 52))
    line += " opt=" + std::to_string(At<double>(p, 56)) + "," + std::to_string(At<int32_t>(p, 64));
  line +=
      " trailer=" + std::to_string(At<int32_t>(p, 68)) + "," + std::to_string(At<int32_t>(p, 72));
  fake_module::Print(line + "\r");
  fake_module::SetNumber("V_Value", At<double>(p, 24));
  fake_module::SetText("S_Value", text);
  // Lets a test choose a failing operation through its text, after the output and the variables
  // have been set.
  return text == "fail" ? 10005 : 0;
}

int32_t LeakRunner(void*) {
  // The handle is dropped on purpose: the operation succeeds by its own account, and only the host
  // can notice the leak.
  NewHandle(4);
  return 0;
}

// Written by FAKE_Stack alone and read once that command has returned. It has no lock, so
// FAKE_Stack must not run on two threads at once.
std::thread::id gRunnerThread;

int32_t StackRunner(void*) {
  gRunnerThread = std::this_thread::get_id();
  char** h = NewHandle(0);
  // The host gets the address of the handle and fills it; on refusal the handle stays as made, and
  // either way it is disposed below.
  int64_t r = Call(216, {3, Slot(&h)});
  fake_module::Print(r == 0 ? "stack " + HandleText(h) + "\r"
                            : "stack refused " + std::to_string(r) + "\r");
  DisposeHandle(h);
  MessageBoxA(nullptr, "BUG: FAKE_Stack is not threadsafe.\r", "Emergency", 0);
  return 0;
}

int32_t BadVariableRunner(void*) {
  // V_Other is not among the registered names. The host's refusal is passed on as the operation's
  // own result.
  return static_cast<int32_t>(fake_module::SetNumber("V_Other", 1));
}

int32_t FakeZepMain(void** record) {
  auto& s = fake_module::Get();
  // Forgets the previous host's agreement on call blocks. Otherwise the first Call would use them
  // before this host has accepted them.
  s = {};
  s.record = record;
  int32_t v = 0;
  // The last digit is dropped by integer division: 8049 gives 804. A refusal counts as version 0.
  s.version = Call(238, {Slot(&v)}) == 0 ? v / 10 : 0;
  // This request itself still goes through the shared record; the block form starts with the next
  // call.
  if (Call(221, {1}) == 0) s.records = true;
  struct Op {
    const char* text;
    const char* numeric;
    const char* strings;
    int64_t size;
    int32_t (*runner)(void*);
  };
  // The size must match the offsets the runner reads. Operations without parameters have 16 bytes,
  // and FAKE_Echo has 84, its last 16 beginning at 68, where it reads the trailer.
  const Op ops[] = {
      {"FAKE_Echo /Z[=number:ZIn] /Q /N=number:n string:text, [number:opt]", "V_flag;V_Value;",
       "S_Value;", 84, &EchoRunner},
      {"FAKE_Leak", "", "", 16, &LeakRunner},
      {"FAKE_BadVariable", "V_flag;", "", 16, &BadVariableRunner},
      {"FAKE_Stack", "", "", 16, &StackRunner},
  };
  for (const Op& op : ops) {
    int64_t r =
        Call(187, {Slot(op.text), Slot(op.numeric), Slot(op.strings),
                   static_cast<uint64_t>(op.size), reinterpret_cast<uint64_t>(op.runner), 2});
    if (r != 0) return 1;
  }
  fake_module::Print("fake module ready\r", 0);
  // Offset 6 is also where a call through the shared record leaves its result, so it is cleared
  // last, after the final Print.
  int64_t zero = 0;
  std::memcpy(static_cast<unsigned char*>(*record) + 6, &zero, 8);
  return 0;
}

struct ModeCase {
  bool acceptRecords;
};

// The parameter says whether the host accepts call blocks. The expected history is the same for
// both, so the operations must not behave differently.
class HostModes : public ::testing::TestWithParam<bool> {};

TEST_P(HostModes, RunsRegisteredOperationsAndShowsTheirOutput) {
  zephost::HostSettings settings;
  settings.acceptRecords = GetParam();
  zephost::Host host(settings);
  host.AttachModule(&FakeZepMain);
  EXPECT_EQ(host.RecordMode(), GetParam());
  EXPECT_EQ(fake_module::Get().version, 804);
  ASSERT_EQ(host.Operations().size(), 4u);
  EXPECT_EQ(host.Run("fake_echo/N=2^53 \"a\\tb\""), 0);
  EXPECT_EQ(host.Run("FAKE_Echo /Q /Z=1 /N=(1 + 2) \"x\" + \"y\", -0.5"), 0);
  EXPECT_EQ(host.Run("inproc FAKE_Echo /N=1 \"fail\""), 10005);
  EXPECT_EQ(host.Run("print V_Value, S_Value"), 0);
  EXPECT_EQ(host.Run("FAKE_Echo /N=1"), -1);
  EXPECT_EQ(host.Run("FAKE_Echo /X \"a\""), -1);
  // The tab makes the first notice appear escaped after "!notice", while one that only ends in a
  // carriage return becomes a plain line. inproc changes the trailer from 0,0 to 1,1. The failed
  // operation's variables are still set, as the print shows.
  EXPECT_EQ(host.History(),
            "fake module ready\n"
            "• fake_echo/N=2^53 \"a\\tb\"\n"
            "!notice \"echo a\\tb /N=9007199254740992.000000 trailer=0,0\\r\"\n"
            "• FAKE_Echo /Q /Z=1 /N=(1 + 2) \"x\" + \"y\", -0.5\n"
            "echo xy /Z=1.000000 /Q /N=3.000000 opt=-0.500000,1 trailer=0,0\n"
            "• inproc FAKE_Echo /N=1 \"fail\"\n"
            "echo fail /N=1.000000 trailer=1,1\n"
            "  ** error 10005\n"
            "• print V_Value, S_Value\n"
            "1  fail\n"
            "• FAKE_Echo /N=1\n"
            "  ** syntax: text expected\n"
            "• FAKE_Echo /X \"a\"\n"
            "  ** syntax: unknown flag /X for FAKE_Echo\n");
  EXPECT_EQ(host.LiveHandles(), 0u);
  // The ready notice and three echoes: the two lines with syntax errors never reached the runner.
  EXPECT_EQ(host.RequestCount(213), 4);
  EXPECT_FALSE(host.ProtocolFaults());
}

INSTANTIATE_TEST_SUITE_P(RecordAndLegacy, HostModes, ::testing::Bool());

TEST(HostFaults, LeaksAndUnregisteredVariablesAreShown) {
  zephost::Host host;
  host.AttachModule(&FakeZepMain);
  // The runner returned 0, so this failure comes from the host's own count of handles after the
  // command.
  EXPECT_NE(host.Run("FAKE_Leak"), 0);
  EXPECT_NE(host.Run("FAKE_BadVariable"), 0);
  EXPECT_EQ(
      host.History(),
      "fake module ready\n"
      "• FAKE_Leak\n"
      "  ** leak: 1 handle(s), 0 pointer(s) left alive\n"
      "• FAKE_BadVariable\n"
      "!! host: request 188 (HostSetNumericVariable) sets \"V_Other\", which FAKE_BadVariable "
      "did not register\n"
      "  ** error 2003: variable not defined for this operation\n");
  EXPECT_TRUE(host.ProtocolFaults());
}

TEST(HostFaults, NthRequestFails) {
  zephost::Host host;
  host.AttachModule(&FakeZepMain);
  // Counting starts here, not at attaching, so the ready notice is left out and the second request
  // is the one from "b".
  host.FailRequest(213, 2);
  host.Run("FAKE_Echo /N=1 \"a\"");
  host.Run("FAKE_Echo /N=1 \"b\"");
  host.Run("FAKE_Echo /N=1 \"c\"");
  auto notices = host.Notices();
  ASSERT_EQ(notices.size(), 3u);  // the ready notice, a and c
  EXPECT_EQ(notices[1].text, "echo a /N=1.000000 trailer=0,0\r");
  EXPECT_EQ(notices[1].flags, 1);
  EXPECT_EQ(notices[2].text, "echo c /N=1.000000 trailer=0,0\r");
  // A refused request is counted too: the ready notice and three echoes make 4.
  EXPECT_EQ(host.RequestCount(213), 4);
}

TEST(HostFaults, RefusedVersionAndRecordsGiveLegacyAndFileVersion) {
  zephost::HostSettings settings;
  settings.answer238 = false;
  settings.acceptRecords = false;
  zephost::Host host(settings);
  host.AttachModule(&FakeZepMain);
  EXPECT_FALSE(host.RecordMode());
  EXPECT_EQ(fake_module::Get().version, 0);
  // Asked once and refused once; the module does not try again.
  EXPECT_EQ(host.RequestCount(221), 1);

  char path[256];
  ASSERT_GT(GetModuleFileNameA(GetOrvanModule(), path, sizeof path), 0u);
  // The three calls build on each other: the size for the buffer, the data copied into it, then a
  // pointer into that same buffer. The buffer must therefore outlive fixed.
  uint32_t size = GetFileVersionInfoSizeA(path, nullptr);
  ASSERT_GE(size, 52u);
  std::string block(size, '\0');
  ASSERT_NE(GetFileVersionInfoA(path, 0, size, block.data()), 0);
  void* fixed = nullptr;
  uint32_t length = 0;
  ASSERT_NE(VerQueryValueA(block.data(), "\\", &fixed, &length), 0);
  EXPECT_EQ(length, 52u);
  EXPECT_EQ(At<uint32_t>(fixed, 0), 0xFEEF04BDu);
  // Each 32-bit field holds two parts of the version, the higher in its upper 16 bits, so the two
  // fields together read 8.0.4.0.
  EXPECT_EQ(At<uint32_t>(fixed, 8), (8u << 16) | 0u);
  EXPECT_EQ(At<uint32_t>(fixed, 12), (4u << 16) | 0u);
  host.Settings().fileVersion.reset();
  EXPECT_EQ(GetFileVersionInfoSizeA(path, nullptr), 0u);
}

TEST(HostHandles, AccountingResizeAndFaultInjection) {
  zephost::Host host;
  char** h = NewHandle(3);
  ASSERT_NE(h, nullptr);
  std::memcpy(*h, "abc", 3);
  // Growing may move the data, so it is reached through *h again afterwards and not through a
  // pointer kept from before.
  SetHandleSize(h, 1000);
  EXPECT_EQ(MemError(), 0);
  EXPECT_EQ(std::string(*h, 3), "abc");
  EXPECT_EQ(GetHandleSize(h), 1000);
  void* p = NewPtr(10);
  EXPECT_EQ(host.LiveHandles(), 1u);
  EXPECT_EQ(host.LivePointers(), 1u);
  int unknown = 0;
  // An address that was never a handle gets a negative size, and asking is not yet a protocol
  // fault, as the check before the second dispose shows.
  EXPECT_LT(GetHandleSize(reinterpret_cast<char**>(&unknown)), 0);

  // The count starts at this call and strikes once: the first allocation succeeds, the second
  // fails, the third succeeds again.
  host.FailHandleAllocation(2);
  char** first = NewHandle(1);
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(NewHandle(1), nullptr);
  EXPECT_NE(MemError(), 0);
  char** third = NewHandle(1);
  EXPECT_NE(third, nullptr);
  // A resize counts as an allocation too. When it fails, the handle keeps its old size of 1000.
  host.FailHandleAllocation(1);
  SetHandleSize(h, 5);
  EXPECT_NE(MemError(), 0);
  EXPECT_EQ(GetHandleSize(h), 1000);

  DisposeHandle(first);
  DisposeHandle(third);
  DisposeHandle(h);
  DisposePtr(p);
  EXPECT_EQ(host.LiveHandles(), 0u);
  EXPECT_EQ(host.LivePointers(), 0u);
  EXPECT_FALSE(host.ProtocolFaults());
  DisposeHandle(h);  // a second time: the host notices
  EXPECT_TRUE(host.ProtocolFaults());
  EXPECT_EQ(host.History(), "!! host: DisposeHandle of an unknown handle\n");
}

TEST(HostTicks, UnderTestControl) {
  zephost::Host host;
  // The tick count starts at 0 and moves only when told to, so results do not depend on a clock.
  EXPECT_EQ(TickCount(), 0u);
  host.SetTickCount(3600);
  EXPECT_EQ(TickCount(), 3600u);
  host.Run("ticks 7200");
  EXPECT_EQ(TickCount(), 7200u);
}

TEST(HostThreads, SecondThreadStackTextAndMessageBoxes) {
  zephost::Host host;
  host.AttachModule(&FakeZepMain);
  host.Run("FAKE_Stack");
  EXPECT_EQ(gRunnerThread, std::this_thread::get_id());
  host.Run("set stack \"Main->Inner\"");
  host.RunOnSecondThread("FAKE_Stack");
  EXPECT_NE(gRunnerThread, std::this_thread::get_id());
  host.Run("set stack refuse");
  host.Run("FAKE_Stack");
  // Shows the default call stack, the one set by command and the refusal with its code. The
  // message box appears each time because the runner opens it whatever the request returned.
  EXPECT_EQ(host.History(),
            "fake module ready\n"
            "• FAKE_Stack\n"
            "stack ProcA->ProcB\n"
            "[MessageBox Emergency] BUG: FAKE_Stack is not threadsafe.\\r\n"
            "• set stack \"Main->Inner\"\n"
            "• thread FAKE_Stack\n"
            "stack Main->Inner\n"
            "[MessageBox Emergency] BUG: FAKE_Stack is not threadsafe.\\r\n"
            "• set stack refuse\n"
            "• FAKE_Stack\n"
            "stack refused 2001\n"
            "[MessageBox Emergency] BUG: FAKE_Stack is not threadsafe.\\r\n");
  ASSERT_EQ(host.MessageBoxes().size(), 3u);
  EXPECT_EQ(host.MessageBoxes()[0].caption, "Emergency");
  EXPECT_EQ(host.MessageBoxes()[0].text, "BUG: FAKE_Stack is not threadsafe.\r");
  EXPECT_EQ(host.LiveHandles(), 0u);
}

// Record mode lets operations run on several threads at once; the host keeps its own state whole.
TEST(HostThreads, ConcurrentCommandsInRecordMode) {
  zephost::Host host;
  host.AttachModule(&FakeZepMain);
  // Drops the requests made while attaching, so the count of 213 below is exactly 4 threads times
  // 100 commands. The notices are not reset and keep the ready notice: 401.
  host.ResetRequestCounts();
  std::vector<std::thread> threads;
  threads.reserve(4);
  for (int t = 0; t < 4; ++t) {
    // t is captured by value since the loop goes on changing it. The host is captured by reference
    // and must outlive the threads, which the joins ensure.
    threads.emplace_back([&host, t]() {
      for (int i = 0; i < 100; ++i) host.Run("FAKE_Echo /N=" + std::to_string(t) + " \"x\"");
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(host.RequestCount(213), 400);
  EXPECT_EQ(host.RequestCount(188), 400);
  EXPECT_EQ(host.Notices().size(), 401u);
  EXPECT_EQ(host.LiveHandles(), 0u);
  EXPECT_FALSE(host.ProtocolFaults());
}

TEST(HostSettingsTest, VersionAnswerAndNoticeFlags) {
  zephost::HostSettings settings;
  // 8049 instead of a round 8040 shows that the last digit is dropped: both give 804.
  settings.reported238 = 8049;
  settings.showNoticeFlags = true;
  zephost::Host host(settings);
  host.AttachModule(&FakeZepMain);
  EXPECT_EQ(fake_module::Get().version, 804);
  // The ready notice is sent with flags 0, shown in brackets before its text.
  EXPECT_EQ(host.History(), "[0] fake module ready\n");
}

}  // namespace
