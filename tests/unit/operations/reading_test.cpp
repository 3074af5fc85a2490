// GetValue, GetKeys and GetMaxArraySize through the registered runners: the checks a command
// line cannot reach, what the reading costs in host requests, and waves that go into a
// document with AddValue and come back with GetValue unchanged, bit for bit.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "abi/host_abi.h"
#include "abi/records.h"
#include "support/module_host_test.h"
#include "support/test_support.h"
#include "waves.h"
#include "zephost.h"

namespace {

// Request codes of the host interface that the counts below are about.
constexpr int32_t kSetNumericElement = 88;
// The fills are expected to avoid this request entirely; the tests look for its absence from the
// counts.
constexpr int32_t kSetTextElement = 92;
// Hands over all texts of a wave at once, so its count stays 1 whatever the number of elements.
constexpr int32_t kSetTextWaveContents = 206;
constexpr int32_t kMakeDestWave = 223;

// Runs every test twice, once per wave layout: with the fast one the module reaches wave data
// without a request per element, with the other it has to ask the host.
class ReadingTest : public ::testing::TestWithParam<zephost::WaveLayout> {
 protected:
  // The layout is a setting passed when the host is built, so it is chosen in the initialiser
  // list. SettingsFor is static and therefore needs no finished object.
  ReadingTest() : host_(SettingsFor(GetParam())) {}

  static zephost::HostSettings SettingsFor(zephost::WaveLayout layout) {
    zephost::HostSettings settings;
    settings.waveLayout = layout;
    return settings;
  }

  void SetUp() override { host_.AttachModule(&ZEPMain); }
  void TearDown() override {
    // Documents are released before the counts are taken, so whatever is still alive afterwards is
    // a leak of the test's operations.
    host_.Run("JSONZEP_Release /A");
    EXPECT_EQ(host_.LiveHandles(), 0u);
    EXPECT_EQ(host_.LivePointers(), 0u);
    EXPECT_FALSE(host_.ProtocolFaults()) << host_.History();
  }

  // Parses `json` (no double quotes inside) and returns the document's id as script text.
  std::string Parse(const std::string& json) {
    // The text lands inside a quoted script string. A caller that needs a JSON string therefore
    // writes each quote with a backslash in front, as the text tests below do.
    EXPECT_EQ(host_.Run("JSONZEP_Parse \"" + json + "\""), 0) << host_.History();
    // The cast gives an id such as "3"; to_string on the double would write "3.000000".
    return std::to_string(static_cast<int64_t>(*host_.GetNumber("V_Value")));
  }

  // Runs one line and returns the request counts it caused.
  std::map<int32_t, int64_t> CountsOf(const std::string& line) {
    // Resetting first limits the counts to this one line. They are returned even when the line
    // fails, as the check does not stop the test.
    host_.ResetRequestCounts();
    EXPECT_EQ(host_.Run(line), 0) << host_.History();
    return host_.RequestCounts();
  }

  static int64_t Total(const std::map<int32_t, int64_t>& counts) {
    int64_t total = 0;
    for (const auto& [code, n] : counts) total += n;
    return total;
  }

  zephost::Host host_;
};

// Builds an array of rows whose numbers read row.column: two rows of three give
// [[0.0,0.1,0.2],[1.0,1.1,1.2]]. Values can repeat, since 0.1 and 0.10 are the same number; the
// tests use the text for its size, not to identify elements.
std::string NumberRows(int rows, int columns) {
  std::string text = "[";
  for (int r = 0; r < rows; ++r) {
    text += r == 0 ? "[" : ",[";
    for (int c = 0; c < columns; ++c) {
      if (c != 0) text += ",";
      text += std::to_string(r) + "." + std::to_string(c);
    }
    text += "]";
  }
  return text + "]";
}

TEST_P(ReadingTest, NumericFillCostsNoRequestPerElementOnTheKnownLayout) {
  const std::string small = Parse(NumberRows(2, 3));
  // The two documents hold 6 and 30000 numbers, so any request made per element shows up as a
  // difference between their counts.
  const std::string big = Parse(NumberRows(300, 100));
  for (const char* type : {"f64", "f32", "i64", "u64", "u8"}) {
    SCOPED_TRACE(type);
    // The wave is made anew before each measured read, so both reads start from the same state and
    // differ just in the size of the array.
    host_.Run(std::string("make /T=") + type + " w");
    const auto smallCounts = CountsOf("JSONZEP_GetValue /Q /WAVE=w " + small + ", \"\"");
    host_.Run(std::string("make /T=") + type + " w");
    const auto bigCounts = CountsOf("JSONZEP_GetValue /Q /WAVE=w " + big + ", \"\"");
    EXPECT_EQ(bigCounts.at(kMakeDestWave), 2) << "look-up and creation";
    if (GetParam() == zephost::WaveLayout::kFast) {
      // Compares the count of every request code, not just the sum, so a shift from one kind of
      // request to another is noticed too.
      EXPECT_EQ(bigCounts, smallCounts) << "the same requests whatever the size";
      EXPECT_LE(Total(bigCounts), 8);
    } else {
      // Without the known layout each element is one request, as the host demands.
      EXPECT_GE(Total(bigCounts), 300 * 100);
    }
  }
  // What is left is the wave of the last large read: rows became the first dimension and columns
  // the second.
  const zephost::Wave* wave = host_.FindWave("w");
  ASSERT_NE(wave, nullptr);
  EXPECT_EQ(wave->Dims()[0], 300);
  EXPECT_EQ(wave->Dims()[1], 100);
}

TEST_P(ReadingTest, TextFillIsOneRequestForTheWholeWave) {
  std::string json = "[";
  for (int r = 0; r < 300; ++r) {
    json += r == 0 ? "[" : ",[";
    // Rows of three strings, every fifth row shorter, nulls among them.
    const int columns = r % 5 == 0 ? 2 : 3;
    for (int c = 0; c < columns; ++c) {
      if (c != 0) json += ",";
      // An element is null where row plus column divides by 7, such as [0,0] and [6,1].
      json += (r + c) % 7 == 0 ? "null"
                               : "\\\"s" + std::to_string(r) + "_" + std::to_string(c) + "\\\"";
    }
    json += "]";
  }
  json += "]";
  const std::string id = Parse(json);
  const auto counts = CountsOf("JSONZEP_GetValue /TWAV=t " + id + ", \"\"");
  EXPECT_EQ(counts.at(kSetTextWaveContents), 1);
  EXPECT_EQ(counts.count(kSetTextElement), 0u);
  const zephost::Wave* wave = host_.FindWave("t");
  ASSERT_NE(wave, nullptr);
  // The longest row sets the width: 300 rows by 3 columns give 900 elements, short rows included.
  ASSERT_EQ(wave->texts.size(), 900u);
  // Elements are stored column by column, so [row, column] sits at row + 300 * column. Row 1,
  // column 2 is element 601.
  EXPECT_EQ(wave->texts[1 + 300 * 2], "s1_2");
  EXPECT_EQ(wave->texts[0 + 300 * 2], "") << "the short row leaves its third column empty";
  EXPECT_EQ(wave->texts[6 + 300 * 1], "") << "null";

  // An existing text wave with other contents is replaced in one request too.
  host_.Run("make /T=text /N=(2,2) t = {\"p\", \"q\", \"r\", \"s\"}");
  // Row 1 holds three strings and no null, so the 2 by 2 wave must also change its shape to three
  // points.
  EXPECT_EQ(CountsOf("JSONZEP_GetValue /TWAV=t " + id + ", \"/1\"").at(kSetTextWaveContents), 1);
  EXPECT_EQ(host_.FindWave("t")->texts, (std::vector<std::string>{"s1_0", "s1_1", "s1_2"}));

  // The keys come back sorted rather than in the order written, and the slash in "c/d" is escaped
  // as "~1" so that the key can be used in a JSON pointer.
  const std::string keys = Parse("{\\\"b\\\": 1, \\\"a\\\": 2, \\\"c/d\\\": 3}");
  const auto keyCounts = CountsOf("JSONZEP_GetKeys " + keys + ", \"\", k");
  EXPECT_EQ(keyCounts.at(kSetTextWaveContents), 1);
  EXPECT_EQ(keyCounts.count(kSetTextElement), 0u);
  EXPECT_EQ(host_.FindWave("k")->texts, (std::vector<std::string>{"a", "b", "c~1d"}));
}

TEST_P(ReadingTest, RefusedTextHandOverIsReportedAsARefusedElementWrite) {
  const std::string id = Parse("[\\\"a\\\", \\\"b\\\"]");
  // The number says which request of this kind fails, counted from now: here the first.
  host_.FailRequest(kSetTextWaveContents, 1);
  EXPECT_EQ(host_.Run("JSONZEP_GetValue /TWAV=t " + id + ", \"\""), zephost::kRefused);
  EXPECT_EQ(host_.Notices().back().text, "Error writing values to text wave\r");
  // The contents handle must be freed on the refused path as well. This is checked before the next
  // failure so that a leak can be told apart.
  EXPECT_EQ(host_.LiveHandles(), 0u);
  // The contents handle cannot be made: the host's out-of-memory code, the same message.
  host_.FailHandleAllocation(1);
  // The host's own code 1 is passed on as the result, while the message stays that of a failed
  // write.
  EXPECT_EQ(host_.Run("JSONZEP_GetValue /TWAV=t " + id + ", \"\""), 1);
  EXPECT_EQ(host_.Notices().back().text, "Error writing values to text wave\r");
  host_.CancelFaults();
  // The same command now succeeds, so neither failure left the wave or the document in a state
  // that blocks a retry.
  ASSERT_EQ(host_.Run("JSONZEP_GetValue /TWAV=t " + id + ", \"\""), 0);
  EXPECT_EQ(host_.FindWave("t")->texts, (std::vector<std::string>{"a", "b"}));
}

TEST_P(ReadingTest, ShapeWaveIsWrittenWithoutElementRequests) {
  // The outer array has 2 entries. At the second level the lengths are 2 and 0, at the third there
  // is one array of 3, and the larger length counts at each level: 2, 2, 3.
  const std::string id = Parse("[[1, [2, 3, 4]], []]");
  const auto counts = CountsOf("JSONZEP_GetMaxArraySize " + id + ", \"\", sz");
  // This holds for both layouts, even the one where numeric fills otherwise go element by element.
  EXPECT_EQ(counts.count(kSetNumericElement), 0u);
  const zephost::Wave* wave = host_.FindWave("sz");
  ASSERT_NE(wave, nullptr);
  ASSERT_EQ(wave->Type(), 128);
  std::vector<int64_t> sizes(3);
  ASSERT_EQ(wave->DataBytes(), 24);
  // The cast is there for access to the data; the test just reads through it. The size was
  // asserted to be 24 bytes, three 64-bit integers, before the copy.
  std::memcpy(sizes.data(), const_cast<zephost::Wave*>(wave)->Data(), 24);
  EXPECT_EQ(sizes, (std::vector<int64_t>{2, 2, 3}));
}

// A wave of each element type and of one to four dimensions goes into a document and comes
// back into a wave of the same type.
struct RoundTrip {
  // The name goes into the script after /T= and also decides whether the values are read back as
  // text or as numbers.
  const char* type;
  const char* values;  // eight of them, in the host's script notation
};

// The rows hold the limits of each type and values that a careless conversion would change:
// 9007199254740993 is 2^53 + 1 and has no exact double, and the texts "[1]" and "null" must stay
// strings although they look like JSON.
const RoundTrip kRoundTrips[] = {
    {"f64", "0.1, -0, 1.7976931348623157e308, 5e-324, -Inf, Inf, NaN, -123456789.125"},
    {"f32", "0.1, -0, 3.4028234663852886e38, 1e-45, -Inf, Inf, NaN, 16777215"},
    {"i8", "-128, 127, 0, -1, 1, 100, -100, 42"},
    {"i16", "-32768, 32767, 0, -1, 1, 1000, -1000, 42"},
    {"i32", "-2147483648, 2147483647, 0, -1, 1, 100000, -100000, 42"},
    {"i64", "-9223372036854775808, 9223372036854775807, 0, -1, 1, 9007199254740993, -2, 42"},
    {"u8", "0, 255, 128, 1, 127, 200, 7, 42"},
    {"u16", "0, 65535, 32768, 1, 32767, 60000, 7, 42"},
    {"u32", "0, 4294967295, 2147483648, 1, 2147483647, 3000000000, 7, 42"},
    {"u64", "0, 18446744073709551615, 9223372036854775808, 1, 9007199254740993, 2, 7, 42"},
    {"text", "\"a\", \"\", \"\\xc3\\xa9\", \"x\\\"y\", \"tab\\tx\", \"[1]\", \"null\", \"~/\""},
};

// Each shape has eight elements, matching the eight values of a row above. The last one begins
// with a dimension of size 1, which must not be dropped on the way back.
const char* const kShapes[] = {"8", "4,2", "2,2,2", "1,2,2,2"};

TEST_P(ReadingTest, WavesComeBackBitForBit) {
  ASSERT_EQ(host_.Run("JSONZEP_New"), 0);
  const std::string id = std::to_string(static_cast<int64_t>(*host_.GetNumber("V_Value")));
  // The root is made an object first, so that the value can be stored under the key "k".
  ASSERT_EQ(host_.Run("JSONZEP_AddTree /T=0 " + id + ", \"\""), 0);
  for (const RoundTrip& c : kRoundTrips) {
    for (const char* shape : kShapes) {
      const std::string type = c.type;
      SCOPED_TRACE(type + " " + shape);
      ASSERT_EQ(host_.Run("make /T=" + type + " /N=(" + shape + ") w = {" + c.values + "}"), 0)
          << host_.History();
      // Overwriting lets all rounds use the same key; each round replaces the value the last one
      // stored.
      ASSERT_EQ(host_.Run("JSONZEP_AddValue /O /WAVE=w " + id + ", \"k\""), 0) << host_.History();
      // The empty wave fixes just the type of the result. No size is given, so the dimensions
      // compared below must come from the array in the document.
      ASSERT_EQ(host_.Run("make /T=" + type + " back"), 0);
      const char* form = type == "text" ? "/TWAV" : "/WAVE";
      ASSERT_EQ(host_.Run(std::string("JSONZEP_GetValue ") + form + "=back " + id + ", \"k\""), 0)
          << host_.History();
      zephost::Wave* original = host_.FindWave("w");
      zephost::Wave* back = host_.FindWave("back");
      ASSERT_NE(back, nullptr);
      EXPECT_EQ(back->Type(), original->Type());
      EXPECT_EQ(back->Dims(), original->Dims());
      EXPECT_EQ(back->texts, original->texts);
      // The sizes must agree before the bytes are compared, otherwise memcmp could read past the
      // end of the shorter wave.
      ASSERT_EQ(back->DataBytes(), original->DataBytes());
      // Bytes are compared because number comparison would mislead: NaN is unequal to itself, and
      // -0 equals 0 although their bits differ.
      EXPECT_EQ(std::memcmp(back->Data(), original->Data(), static_cast<size_t>(back->DataBytes())),
                0);
    }
  }
  // Without an existing wave the numbers come back as doubles.
  ASSERT_EQ(host_.Run("make /T=i16 /N=(2,2) w = {-3, 4, 5, -6}"), 0);
  ASSERT_EQ(host_.Run("JSONZEP_AddValue /O /WAVE=w " + id + ", \"k\""), 0);
  // With the wave gone there is no type to take over, so the i16 values arrive in an f64 wave with
  // the same shape and order.
  ASSERT_EQ(host_.Run("killwave back"), 0);
  ASSERT_EQ(host_.Run("JSONZEP_GetValue /WAVE=back " + id + ", \"k\""), 0);
  EXPECT_EQ(host_.WaveText("back"),
            "wave root:back type f64 dims 2x2\n  [0,0] -3\n  [1,0] 4\n  [0,1] 5\n  [1,1] -6\n");
}

TEST_P(ReadingTest, SixtyFourBitIntegersComeBackExactlyThroughL) {
  ASSERT_EQ(host_.Run("JSONZEP_New"), 0);
  const std::string id = std::to_string(static_cast<int64_t>(*host_.GetNumber("V_Value")));
  ASSERT_EQ(host_.Run("JSONZEP_AddTree /T=0 " + id + ", \"\""), 0);
  for (const char* c : {"i64 = {-9223372036854775808}", "i64 = {9223372036854775807}",
                        "u64 = {18446744073709551615}", "u64 = {9007199254740993}"}) {
    SCOPED_TRACE(c);
    const std::string spec = c;
    // Splits the case text: characters 0 to 2 are the type and the rest from 4 on is the
    // assignment, so "i64 = {5}" would give "make /T=i64 /N=1 w = {5}".
    ASSERT_EQ(host_.Run("make /T=" + spec.substr(0, 3) + " /N=1 w " + spec.substr(4)), 0);
    ASSERT_EQ(host_.Run("JSONZEP_AddValue /O /L=w " + id + ", \"k\""), 0) << host_.History();
    ASSERT_EQ(host_.Run("make /T=" + spec.substr(0, 3) + " /N=1 back"), 0);
    ASSERT_EQ(host_.Run("JSONZEP_GetValue /L=back " + id + ", \"k\""), 0) << host_.History();
    // All 8 bytes must match. A value that passed through a double would fail here, for instance
    // 9007199254740993, which would become 9007199254740992.
    EXPECT_EQ(std::memcmp(host_.FindWave("back")->Data(), host_.FindWave("w")->Data(), 8), 0);
  }
}

// A code that was not requested has no entry in the map. This gives 0 for it, where at() would
// throw.
int64_t CountOf(const std::map<int32_t, int64_t>& counts, int32_t code) {
  const auto found = counts.find(code);
  return found == counts.end() ? 0 : found->second;
}

// The destination wave is filled in one pass: its type and shape are asked once, and an
// existing wave's type once for both its check and the choice of the new wave's type.
TEST_P(ReadingTest, DestinationTypeAndShapeAreAskedOnce) {
  constexpr int32_t kWaveType = 34;
  constexpr int32_t kWaveDimensions = 78;
  const std::string id = Parse("[[1, 2], [3]]");
  const auto fresh = CountsOf("JSONZEP_GetValue /WAVE=fresh " + id + ", \"\"");
  // Both the type and the size differ from what a new wave would get, so the end of the test can
  // tell what was kept and what was replaced.
  ASSERT_EQ(host_.Run("make /T=i16 /N=10 old"), 0);
  const auto existing = CountsOf("JSONZEP_GetValue /WAVE=old " + id + ", \"\"");
  // The inner Parse runs as part of building the argument, before CountsOf resets the counts, so
  // its requests are not included.
  const auto text = CountsOf("JSONZEP_GetValue /TWAV=t " + Parse("[[\\\"a\\\"]]") + ", \"\"");
  const bool fast = GetParam() == zephost::WaveLayout::kFast;
  EXPECT_EQ(CountOf(fresh, kWaveType), fast ? 0 : 1);
  EXPECT_EQ(CountOf(fresh, kWaveDimensions), fast ? 0 : 1);
  // One question goes to the wave already there, for both the check and the choice of type, and
  // one to the destination during the fill.
  EXPECT_EQ(CountOf(existing, kWaveType), fast ? 0 : 2);
  EXPECT_EQ(CountOf(existing, kWaveDimensions), fast ? 0 : 1);
  EXPECT_EQ(CountOf(text, kWaveType), fast ? 0 : 1);
  EXPECT_EQ(CountOf(text, kWaveDimensions), fast ? 0 : 1);
  EXPECT_EQ(host_.FindWave("old")->Type(), 16);
  // The type i16 is kept, but the ten points give way to the two rows of the array.
  EXPECT_EQ(host_.FindWave("old")->Dims()[0], 2);
}

INSTANTIATE_TEST_SUITE_P(BothLayouts, ReadingTest,
                         ::testing::Values(zephost::WaveLayout::kFast,
                                           zephost::WaveLayout::kRequests));

// The required parameters and the null path handle, which no command line can produce.
class RecordChecksTest : public zeptest::ModuleHostTest {
 protected:
  void SetUp() override {
    ModuleHostTest::SetUp();
    ASSERT_EQ(host_.Run("JSONZEP_Parse \"{\\\"a\\\": [1, 2]}\""), 0);
    id_ = *host_.GetNumber("V_Value");
  }

  // The result code and the last line printed.
  template <typename Record>
  std::pair<int32_t, std::string> Run(const std::string& name, Record record) {
    // The number of earlier messages is remembered so that an old one is not taken for the output
    // of this run. The record is passed by value, so tests can go on changing their own and run it
    // again.
    const size_t before = host_.Notices().size();
    const int32_t result = RunnerOf(name)(&record);
    const auto notices = host_.Notices();
    return {result, notices.size() > before ? notices.back().text : "(nothing printed)"};
  }

  double id_ = 0;
};

using Outcome = std::pair<int32_t, std::string>;

TEST_F(RecordChecksTest, GetValueNeedsIdAndPathBeforeItCountsFlags) {
  // With nothing set, the value flag is missing as well; the code shows that the missing
  // parameters win.
  zep::GetValueRecord none{};
  EXPECT_EQ(Run("JSONZEP_GetValue", none),
            (Outcome{10004, "Either jsonID or jsonPath not specified.\r"}));
  zep::GetValueRecord noPath{};
  noPath.jsonId.given = 1;
  noPath.jsonId.value = id_;
  noPath.v.given = 1;
  EXPECT_EQ(Run("JSONZEP_GetValue", noPath),
            (Outcome{10004, "Either jsonID or jsonPath not specified.\r"}));
  // The path now counts as given, but its handle is still null from the zeroed record.
  zep::GetValueRecord nullPath = noPath;
  nullPath.jsonPath.given = 1;
  EXPECT_EQ(Run("JSONZEP_GetValue", nullPath),
            (Outcome{185, "string parameter for path is null.\r"}));
  // The flag is removed while the handle stays null. The complaint about flags shows that the
  // order is: parameters present, flags counted, then the handle looked at.
  nullPath.v.given = 0;
  EXPECT_EQ(Run("JSONZEP_GetValue", nullPath),
            (Outcome{10007, "One flag of either /L, /V, /T, /TWAV or /WAVE must be given.\r"}));
}

TEST_F(RecordChecksTest, GetKeysChecksParametersThenPathHandleThenEscape) {
  zep::GetKeysRecord record{};
  record.jsonId.given = 1;
  record.jsonId.value = id_;
  record.jsonPath.given = 1;
  record.esc.given = 1;
  record.esc.word = 1;
  // This escape value stays in the record for both runs, so each expected message also shows that
  // the escape is judged later than the check it reports.
  record.esc.value = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(Run("JSONZEP_GetKeys", record),
            (Outcome{10004, "Either jsonID, jsonPath or destination wave not specified.\r"}));
  record.dest.given = 1;
  // The destination is a name held inside the record itself, so it is copied in rather than
  // pointed to.
  std::strcpy(record.dest.value.name, "k");
  EXPECT_EQ(Run("JSONZEP_GetKeys", record), (Outcome{185, "string parameter for path is null.\r"}));
  // A refused call must not leave a destination wave behind.
  EXPECT_EQ(host_.FindWave("k"), nullptr);
}

TEST_F(RecordChecksTest, GetMaxArraySizeNeedsAllThree) {
  zep::GetMaxArraySizeRecord record{};
  record.jsonId.given = 1;
  record.jsonId.value = id_;
  record.jsonPath.given = 1;
  // The path handle is null here too, and the missing destination is reported first. Once the
  // destination is given, the same record fails on the handle.
  EXPECT_EQ(Run("JSONZEP_GetMaxArraySize", record),
            (Outcome{10004, "jsonID or jsonPath or destination wave not specified.\r"}));
  record.dest.given = 1;
  std::strcpy(record.dest.value.name, "sz");
  EXPECT_EQ(Run("JSONZEP_GetMaxArraySize", record),
            (Outcome{185, "string parameter for path is null.\r"}));
}

}  // namespace

namespace {

// Warnings met before a failure that ends the fill still reach the message area, before the
// failure's own message. Only element requests can fail half way, so the host here answers
// every element by request.
TEST(FillFailure, WarningsBeforeTheFailureArePrinted) {
  constexpr int32_t kSetNumericElementRequest = 88;
  zephost::HostSettings settings;
  settings.waveLayout = zephost::WaveLayout::kRequests;
  zephost::Host host(settings);
  host.AttachModule(&ZEPMain);
  // The string comes first on purpose: its warning has to be pending when the write of the number
  // after it fails.
  ASSERT_EQ(host.Run("JSONZEP_Parse \"[\\\"x\\\", 2]\""), 0);
  const std::string id = std::to_string(static_cast<int64_t>(*host.GetNumber("V_Value")));
  // Two pre-fill writes, then the string's NaN, then the write of 2, which fails.
  host.FailRequest(kSetNumericElementRequest, 4);
  host.ClearHistory();
  EXPECT_EQ(host.Run("JSONZEP_GetValue /WAVE=w " + id + ", \"\""), zephost::kRefused);
  // The fault is lifted before cleaning up, so that it cannot affect the release below.
  host.CancelFaults();
  std::vector<std::string> notices;
  for (const auto& notice : host.Notices()) notices.push_back(notice.text);
  // The whole list is compared, so the test fixes the order of the two messages and also that
  // nothing else is printed.
  EXPECT_EQ(notices, (std::vector<std::string>{
                         "Warning: Can not convert string to number at array position [0, 0, 0, "
                         "0], put NaN instead in wave. Found string: x\r",
                         "Error writing values to numeric wave\r"}));
  // This test has no fixture, so it releases its documents itself before checking that no handle
  // remains.
  host.Run("JSONZEP_Release /A");
  EXPECT_EQ(host.LiveHandles(), 0u);
}

}  // namespace
