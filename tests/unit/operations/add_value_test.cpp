// JSONZEP_AddValue through its registered runner with records filled here: the checks a
// command line cannot reach (required parameters, null handles, /OBJ given without its
// value word) and the JSON kinds of the numbers it creates, which no dump shows.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <utility>

#include "abi/host_abi.h"
#include "abi/records.h"
#include "store/document_store.h"
#include "support/module_host_test.h"
#include "zephost.h"

namespace {

class AddValueTest : public zeptest::ModuleHostTest {
 protected:
  void SetUp() override {
    ModuleHostTest::SetUp();
    ASSERT_EQ(host_.Run("JSONZEP_Parse \"{\\\"arr\\\": []}\""), 0);
    id_ = *host_.GetNumber("V_Value");
    addValue_ = RunnerOf("JSONZEP_AddValue");
    // A null runner would crash at the first call, so the setup stops here if the operation is not
    // registered.
    ASSERT_NE(addValue_, nullptr);
    host_.ClearHistory();
  }
  void TearDown() override {
    // The handles made by Text belong to the test, so they are given back here while the host is
    // still up, before the base class tears it down.
    for (Handle h : handles_) DisposeHandle(h);
    ModuleHostTest::TearDown();
  }

  // The handle's size is the text's length: no terminator is stored, so embedded zero bytes
  // survive and an empty text gives a handle of size 0. The fixture keeps the handle for TearDown,
  // so callers must not dispose of it.
  Handle Text(const std::string& text) {
    Handle h = NewHandle(static_cast<int64_t>(text.size()));
    if (!text.empty()) std::memcpy(*h, text.data(), text.size());
    handles_.push_back(h);
    return h;
  }

  // A record naming the test's document and `path`, with no value flag yet.
  zep::AddValueRecord At(const std::string& path) {
    // Value initialisation leaves every other parameter and flag marked as not given. A test then
    // switches on just the ones it is about.
    zep::AddValueRecord record{};
    record.jsonId = {1, id_, 0};
    record.jsonPath = {1, Text(path), 0};
    return record;
  }

  int Run(zep::AddValueRecord& record) { return addValue_(&record); }
  // Looks the document up again on every call. The reference points into the store, so take a new
  // one after each operation rather than keep one across a change.
  const zep::Json& Document() {
    zep::DocumentStore& store = zep::DocumentStore::Instance();
    return std::as_const(store).DocumentAt(store.FindDocument(id_));
  }

  zephost::RunnerFunction addValue_ = nullptr;
  double id_ = 0;
  std::vector<Handle> handles_;
};

TEST_F(AddValueTest, RequiredParametersAndNullHandles) {
  zep::AddValueRecord record = At("/a");
  // One value flag stays set from here on, so the count of value flags is satisfied and the
  // refusals that follow come from the parameters.
  record.n.given = 1;
  record.jsonId.given = 0;
  EXPECT_EQ(Run(record), 10004);
  EXPECT_EQ(LastNotice(), "Either jsonID or jsonPath not specified.\r");
  record.jsonId.given = 1;
  record.jsonPath.given = 0;
  EXPECT_EQ(Run(record), 10004);
  record.jsonPath = {1, nullptr, 0};
  EXPECT_EQ(Run(record), 185);
  EXPECT_EQ(LastNotice(), "string parameter for path is null.\r");

  // The value flags are counted first, before the parameters.
  record.boolIn.given = 1;
  // Now two things are wrong: two value flags are given and the id is missing. Getting 10007
  // rather than 10004 shows which check runs first.
  record.jsonId.given = 0;
  EXPECT_EQ(Run(record), 10007);

  zep::AddValueRecord text = At("/a");
  text.text = {1, nullptr, 0};
  EXPECT_EQ(Run(text), 185);
  EXPECT_EQ(LastNotice(), "string parameter for /T flag is null.\r");
  // Checked after the target: an existing member is reported first.
  zep::AddValueRecord existing = At("/arr/0");
  existing.text = {1, nullptr, 0};
  EXPECT_EQ(Run(existing), 10011);
  // None of the refusals above may have changed the document, so it still equals what SetUp
  // parsed.
  EXPECT_EQ(Document(), zep::Json::parse("{\"arr\": []}"));
}

TEST_F(AddValueTest, IntegersAreSignedUpTo2147483647AndUnsignedAbove) {
  const struct {
    double in;
    bool isUnsigned;
    // The fraction is cut towards zero, so -3.7 gives -3. The kind is chosen from the number
    // before the cut: 2147483647.5 lies above 2147483647 and becomes unsigned, although the stored
    // value is 2147483647 again.
    int64_t value;
  } cases[] = {{-3.7, false, -3},
               {5, false, 5},
               {2147483647.0, false, 2147483647},
               {2147483647.5, true, 2147483647},
               {4294967295.0, true, 4294967295}};
  for (const auto& c : cases) {
    zep::AddValueRecord record = At("/arr");
    record.intIn = {1, c.in, 0};
    ASSERT_EQ(Run(record), 0) << c.in;
    // The cases append to one array that keeps growing, so the last element is the one this case
    // added.
    const zep::Json& added = Document()["arr"].back();
    EXPECT_EQ(added.is_number_unsigned(), c.isUnsigned) << c.in;
    // The library answers true here for signed and unsigned integers alike, so this rules out a
    // float.
    EXPECT_TRUE(added.is_number_integer()) << c.in;
    EXPECT_EQ(added.get<int64_t>(), c.value) << c.in;
  }
}

TEST_F(AddValueTest, Int64WavesGiveTheirOwnKind) {
  // 9223372036854775807 has no exact double, so a detour through double would change it. The
  // unsigned 5 would fit a signed integer and must still keep the wave's unsigned kind.
  ASSERT_EQ(host_.Run("make /T=i64 /N=1 s = {9223372036854775807}"), 0);
  ASSERT_EQ(host_.Run("make /T=u64 /N=1 u = {5}"), 0);
  ASSERT_EQ(host_.Run("JSONZEP_AddValue /L=s " + fmt::format("{}", id_) + ", \"/arr\""), 0);
  ASSERT_EQ(host_.Run("JSONZEP_AddValue /L=u " + fmt::format("{}", id_) + ", \"/arr\""), 0);
  const zep::Json& arr = Document()["arr"];
  EXPECT_FALSE(arr[0].is_number_unsigned());
  EXPECT_EQ(arr[0].get<int64_t>(), 9223372036854775807);
  EXPECT_TRUE(arr[1].is_number_unsigned());
  EXPECT_EQ(arr[1].get<uint64_t>(), 5u);
}

TEST_F(AddValueTest, ObjCountsOnlyWithItsValueWord) {
  zep::AddValueRecord record = At("/arr");
  record.obj = {1, 3.0, 0};  // the flag without "=number": one object, whatever the value
  ASSERT_EQ(Run(record), 0);
  EXPECT_EQ(Document()["arr"].size(), 1u);
  // With the word set the 3.0 counts. The array already holds one object from the first run, so
  // three more make four.
  record.obj.word = 1;
  ASSERT_EQ(Run(record), 0);
  EXPECT_EQ(Document()["arr"], zep::Json::parse("[{}, {}, {}, {}]"));
}

TEST_F(AddValueTest, FloatsStayFloatsAndTextStaysBytes) {
  zep::AddValueRecord v = At("/arr");
  // 2.0 has no fraction, yet it must not turn into an integer.
  v.num = {1, 2.0, 0};
  ASSERT_EQ(Run(v), 0);
  EXPECT_TRUE(Document()["arr"][0].is_number_float());
  zep::AddValueRecord t = At("/t");
  // The explicit length 3 keeps the zero byte, where a plain literal would end after "a". The byte
  // 0xFF is not UTF-8, so the test reads the stored string directly; a strict dump would refuse
  // it.
  t.text = {1, Text(std::string("a\0\xff", 3)), 0};
  ASSERT_EQ(Run(t), 0);
  EXPECT_EQ(Document()["t"].get<std::string>(), std::string("a\0\xff", 3));
}

}  // namespace

// /WAVE asks the wave's type once, so the refusal of a type without a JSON form and the
// conversion cannot see different answers; a refused wave leaves the document as it was.
class WaveTypeOnceTest : public ::testing::TestWithParam<const char*> {};

TEST_P(WaveTypeOnceTest, AddValueWaveAsksTheTypeOnce) {
  constexpr int32_t kWaveTypeRequest = 34;
  zephost::HostSettings settings;
  // This layout makes the module ask for the type by a request, which is what the test counts.
  settings.waveLayout = zephost::WaveLayout::kRequests;
  zephost::Host host(settings);
  host.AttachModule(&ZEPMain);
  // The document store is one instance for the whole process, so documents left by earlier tests
  // are dropped first.
  ASSERT_EQ(host.Run("JSONZEP_Release /A"), 0);
  ASSERT_EQ(host.Run("JSONZEP_Parse \"{\\\"a\\\": 1}\""), 0);
  const std::string id = fmt::format("{}", *host.GetNumber("V_Value"));
  ASSERT_EQ(host.Run(fmt::format("make /T={} /N=(2,3) w", GetParam())), 0);
  zep::DocumentStore& store = zep::DocumentStore::Instance();
  // This is a copy, not a reference: it must still show the old content after the operation has
  // run.
  const zep::Json before =
      std::as_const(store).DocumentAt(store.FindDocument(*host.GetNumber("V_Value")));

  // Making the wave and parsing may cause requests of their own, so counting starts right before
  // the operation.
  host.ResetRequestCounts();
  const int result = host.Run("JSONZEP_AddValue /O /WAVE=w " + id + ", \"/a\"");
  EXPECT_EQ(host.RequestCount(kWaveTypeRequest), 1) << GetParam();
  const bool convertible = std::string(GetParam()) != "256" && std::string(GetParam()) != "16384" &&
                           std::string(GetParam()) != "64" && std::string(GetParam()) != "5000";
  if (convertible) {
    EXPECT_EQ(result, 0) << host.History();
  } else {
    EXPECT_EQ(result, 10011);
    EXPECT_EQ(host.Notices().back().text,
              fmt::format("Wave type {} for input wave not supported.\r", GetParam()));
    EXPECT_EQ(std::as_const(store).DocumentAt(store.FindDocument(std::stod(id))), before);
  }
  host.Run("JSONZEP_Release /A");
  EXPECT_EQ(host.LiveHandles(), 0u);
  EXPECT_FALSE(host.ProtocolFaults()) << host.History();
}

// The first four types convert and the last four are refused. A type added here that has no JSON
// form must also be added to the condition for convertible.
INSTANTIATE_TEST_SUITE_P(Types, WaveTypeOnceTest,
                         ::testing::Values("f64", "i16", "u64", "text", "256", "16384", "64",
                                           "5000"));
