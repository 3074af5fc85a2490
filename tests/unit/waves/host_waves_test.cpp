// Wave access against the stand-in host, in both record layouts: with layout word 1 the
// module reads and writes the records itself, otherwise every query and element access is a
// host request. Both must give the same values; only the request counts differ.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "abi/host_abi.h"
#include "abi/records.h"
#include "store/raised.h"
#include "waves.h"
#include "waves/in_memory_wave.h"
#include "waves/wave_access.h"
#include "zephost.h"

namespace zep {
namespace {

using testing::At;
using testing::Raised;
using testing::RaisedBy;
using zephost::WaveLayout;

constexpr int32_t kWaveModified = 1;
constexpr int32_t kWaveType = 34;
constexpr int32_t kWaveDimensions = 78;
constexpr int32_t kGetNumeric = 87;
constexpr int32_t kSetNumeric = 88;
constexpr int32_t kGetText = 91;
constexpr int32_t kSetText = 92;
constexpr int32_t kTextContents = 206;
constexpr int32_t kSetWaveRef = 209;
constexpr int32_t kMakeDestWave = 223;
constexpr int32_t kGetInt64 = 293;
constexpr int32_t kSetUInt64 = 296;
constexpr int32_t kRefused = zephost::kRefused;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Equality alone is too strict for NaN, which differs from itself, and too loose for zero, where
// -0.0 == 0.0. This treats two NaNs as the same and tells the two zeros apart.
bool SameDouble(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return a == b && std::signbit(a) == std::signbit(b);
}

// Each TEST_P below runs once per layout with the same expected values. Where the number of
// requests depends on the layout, the test branches on InPlace().
class HostWaves : public ::testing::TestWithParam<WaveLayout> {
 protected:
  void SetUp() override {
    zephost::HostSettings settings;
    // The layout has to be in the settings before the host is built from them, and the host must
    // exist before the module is attached. A result word other than 0 ends the test here, before
    // its body runs.
    settings.waveLayout = GetParam();
    host_ = std::make_unique<zephost::Host>(settings);
    host_->AttachModule(&ZEPMain);
    ASSERT_EQ(host_->ZepMainResultWord(), 0);
  }

  void TearDown() override {
    // These checks follow each test, including those that make the host fail. A handle that is not
    // released on an error path therefore fails the test that took that path.
    EXPECT_EQ(host_->LiveHandles(), 0u) << "every handle the module made is given back";
    EXPECT_FALSE(host_->ProtocolFaults()) << host_->History();
  }

  bool InPlace() const { return GetParam() == WaveLayout::kFast; }

  // Runs a `make` (or other) command and returns the wave it names.
  WaveHandle Make(const std::string& command, const std::string& name) {
    // EXPECT is used because ASSERT cannot stand in a function that returns a value. If the
    // command fails, the test goes on with whatever Find returns, possibly null.
    EXPECT_EQ(host_->Run(command), 0) << host_->History();
    return Find(name);
  }
  // An unknown name gives null, and some tests use that to show that a wave was not made.
  WaveHandle Find(const std::string& name) {
    zephost::Wave* wave = host_->FindWave(name);
    return wave == nullptr ? nullptr : wave->Handle();
  }
  // All requests since the last reset, of every code.
  int64_t AllRequests() const {
    int64_t total = 0;
    for (const auto& [code, n] : host_->RequestCounts()) total += n;
    return total;
  }
  std::string Shown(const std::string& name) const { return host_->WaveText(name); }

  // A new host is built for each test, so waves, request counts and planned failures do not carry
  // over from one to the next.
  std::unique_ptr<zephost::Host> host_;
};

INSTANTIATE_TEST_SUITE_P(Layouts, HostWaves,
                         ::testing::Values(WaveLayout::kFast, WaveLayout::kRequests),
                         [](const auto& param) {
                           // The layout becomes part of the test's name, so a failure shows at
                           // once which of the two paths broke.
                           return std::string(param.param == WaveLayout::kFast ? "InPlace"
                                                                               : "ByRequest");
                         });

// --- Queries -----------------------------------------------------------------------------

TEST_P(HostWaves, QueriesGiveTheHostsTypeAndShape) {
  WaveHandle wave = Make("make /T=u16 /N=(3,2) w = {1, 2, 3, 4, 5, 6}", "w");
  // Making the wave causes requests of its own, so the counts are cleared before the calls under
  // test.
  host_->ResetRequestCounts();
  EXPECT_EQ(WaveTypeOf(wave), wave_type::kUInt16);
  const WaveDimensions dims = GetWaveDimensions(wave);
  EXPECT_EQ(dims.count, 2);
  EXPECT_EQ(dims.sizes, (DimensionSizes{3, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(host_->RequestCount(kWaveType), InPlace() ? 0 : 1);
  EXPECT_EQ(host_->RequestCount(kWaveDimensions), InPlace() ? 0 : 1);

  // A missing dimension counts as a mismatch: {3} against a wave of {3, 2} raises the caller's
  // message, the same as without a host.
  EXPECT_EQ(RaisedBy([&] { CheckWaveDimensions(wave, {3, 2}, "m"); }).code, 0);
  EXPECT_EQ(RaisedBy([&] { CheckWaveDimensions(wave, {3}, "wrong shape"); }),
            (Raised{10011, "wrong shape"}));
}

TEST_P(HostWaves, ARefusedDimensionQueryIsReported) {
  WaveHandle wave = Make("make /T=text /N=(2) t = {\"a\", \"b\"}", "t");
  if (InPlace()) {
    // A record of the known layout is read, not asked about: a host that would refuse the
    // question changes nothing.
    host_->FailRequest(kWaveDimensions, 1);
    host_->ResetRequestCounts();
    EXPECT_EQ(GetWaveDimensions(wave).sizes[0], 2);
    EXPECT_EQ(RaisedBy([&] { CheckWaveDimensions(wave, {2}, "m"); }).code, 0);
    EXPECT_EQ(host_->RequestCount(kWaveDimensions), 0);
    // The planned refusal was not used up, because no such request was made, so it is withdrawn
    // before the test ends.
    host_->CancelFaults();
    return;
  }
  host_->FailRequest(kWaveDimensions, 1);
  EXPECT_EQ(RaisedBy([&] { GetWaveDimensions(wave); }),
            (Raised{kRefused, "Error retrieving wave dimension."}));
  // The refusal is planned again for the second call: the first one used it up with its own query.
  // Both functions must pass on the host's code together with the same text.
  host_->FailRequest(kWaveDimensions, 1);
  EXPECT_EQ(RaisedBy([&] { CheckWaveDimensions(wave, {2}, "m"); }),
            (Raised{kRefused, "Error retrieving wave dimension."}));
  // The refusal is planned before the wave is made. It still hits the read below, since making the
  // wave does not read an element through this request.
  host_->FailRequest(kGetNumeric, 1);
  WaveHandle doubles = Make("make /T=f64 /N=(1) d = {1}", "d");
  EXPECT_EQ(RaisedBy([&] { GetWaveElement<double>(doubles, At({0})); }),
            (Raised{kRefused, "Error reading values from numeric wave"}));
}

// --- Numeric elements: the same values on both paths ---------------------------------------

struct ReadCase {
  const char* command;
  std::vector<double> real;  // point by point
};

TEST_P(HostWaves, NumericReadsGiveTheSameValuesOnBothPaths) {
  // The expected values are doubles, so the 64-bit limits are rounded: 9223372036854775807 reads
  // as 2^63 and 18446744073709551615 as 2^64. The NaN and the -0 are why the comparison below uses
  // SameDouble.
  const ReadCase cases[] = {
      {"make /T=f32 /N=(3) w = {0.1, -Inf, NaN}", {0.10000000149011612, -kInf, kNaN}},
      {"make /T=f64 /N=(3) w = {1.5, -0, 1e300}", {1.5, -0.0, 1e300}},
      {"make /T=i8 /N=(3) w = {-128, 127, -1}", {-128, 127, -1}},
      {"make /T=i16 /N=(2) w = {-32768, 32767}", {-32768, 32767}},
      {"make /T=i32 /N=(2) w = {-2147483648, 2147483647}", {-2147483648.0, 2147483647.0}},
      {"make /T=i64 /N=(2) w = {9223372036854775807, -9007199254740993}",
       {9223372036854775808.0, -9007199254740992.0}},
      {"make /T=u8 /N=(2) w = {255, 0}", {255, 0}},
      {"make /T=u16 /N=(1) w = {65535}", {65535}},
      {"make /T=u32 /N=(1) w = {4294967295}", {4294967295.0}},
      {"make /T=u64 /N=(3) w = {18446744073709551615, 9223372036854775808, 7}",
       {18446744073709551616.0, 9223372036854775808.0, 7}},
  };
  for (const auto& c : cases) {
    // Each case makes the wave again under the same name, so the handle is looked up anew each
    // time instead of being kept from the case before.
    WaveHandle wave = Make(c.command, "w");
    for (size_t p = 0; p < c.real.size(); ++p) {
      double pair[2] = {-1, -1};
      ASSERT_EQ(GetNumericElement(wave, At({static_cast<int64_t>(p)}), pair), 0) << c.command;
      EXPECT_TRUE(SameDouble(pair[0], c.real[p])) << c.command << " point " << p << ": " << pair[0];
    }
  }
}

// Index (1, 1) of the 2 by 2 wave is point 3, that is elements 6 and 7, and (0, 1) is point 2.
// Reading the written pair back through the same path shows that both parts reach the same place.
TEST_P(HostWaves, ComplexPointsOnBothPaths) {
  WaveHandle wave = Make("make /T=f64c /N=(2,2) c = {0, 1, 2, 3, 4, 5, 6, 7}", "c");
  double pair[2] = {0, 0};
  ASSERT_EQ(GetNumericElement(wave, At({1, 1}), pair), 0);
  EXPECT_EQ(pair[0], 6.0);
  EXPECT_EQ(pair[1], 7.0);
  const double written[2] = {-1.25, 2.5};
  ASSERT_EQ(SetNumericElement(wave, At({0, 1}), written), 0);
  ASSERT_EQ(GetNumericElement(wave, At({0, 1}), pair), 0);
  EXPECT_EQ(pair[0], -1.25);
  EXPECT_EQ(pair[1], 2.5);

  WaveHandle bytes = Make("make /T=i8c /N=(2) b = {1, 2, 3, 4}", "b");
  // Each part is converted on its own: 300 is 0x12C and keeps the low byte 0x2C, which is 44,
  // while -1 fits and stays.
  const double big[2] = {300.0, -1.0};
  ASSERT_EQ(SetNumericElement(bytes, At({1}), big), 0);
  ASSERT_EQ(GetNumericElement(bytes, At({1}), pair), 0);
  EXPECT_EQ(pair[0], 44.0);
  EXPECT_EQ(pair[1], -1.0);
}

struct WriteCase {
  const char* type;
  double value;
  const char* shown;  // the element as the host prints it
};

TEST_P(HostWaves, NumericWritesStoreTheSameValuesOnBothPaths) {
  // The signed types cut a 32-bit truncation and the unsigned ones a 64-bit truncation: 70000
  // leaves 4464 in i16 and 65537 leaves 1 in u16. 4294967296 does not fit 32 bits and gives the
  // minimum in i32, while -1 wraps to the maximum in each unsigned type.
  const WriteCase cases[] = {
      {"f32", 0.1, "0.1"},
      {"f32", 1e40, "Inf"},
      {"f64", -0.0, "-0"},
      {"i8", 300.7, "44"},
      {"i8", -1.9, "-1"},
      {"i16", 70000, "4464"},
      {"i32", 4294967296.0, "-2147483648"},
      {"i64", -2.5, "-2"},
      {"u8", -1, "255"},
      {"u16", 65537, "1"},
      {"u32", -1, "4294967295"},
      {"u64", 9223372036854775808.0, "9223372036854775808"},
      {"u64", 18446744073709549568.0, "18446744073709549568"},
      {"u64", -1, "18446744073709551615"},
  };
  for (const auto& c : cases) {
    WaveHandle wave = Make(std::string("make /T=") + c.type + " /N=(2) w = {0, 0}", "w");
    const double pair[2] = {c.value, 0};
    ASSERT_EQ(SetNumericElement(wave, At({1}), pair), 0);
    // The whole printed wave is compared, not just the written element. The 0 in line [0] shows
    // that the neighbour was left alone, and the type and size must be unchanged too.
    EXPECT_EQ(Shown("w"), std::string("wave root:w type ") + c.type + " dims 2\n  [0] 0\n  [1] " +
                              c.shown + "\n")
        << c.type << " " << c.value;
  }
}

TEST_P(HostWaves, ElementCodesOnBothPaths) {
  WaveHandle text = Make("make /T=text /N=(2) t", "t");
  WaveHandle refs = Make("make /T=16384 /N=(2) r", "r");
  WaveHandle doubles = Make("make /T=f64 /N=(3,2) d", "d");
  double pair[2] = {0, 0};
  EXPECT_EQ(GetNumericElement(text, At({0}), pair), 412);
  EXPECT_EQ(SetNumericElement(refs, At({0}), pair), 1252);
  // In a 3 by 2 wave (3, 0) would be offset 3 and so inside the six points, but the index is out
  // of range in its own dimension. Both paths must refuse it and must not wrap into the next
  // column.
  EXPECT_EQ(GetNumericElement(doubles, At({3, 0}), pair), 414);
  EXPECT_EQ(GetNumericElement(doubles, At({0, -1}), pair), 414);
  EXPECT_EQ(RaisedBy([&] {
              SetWaveElement<double>(doubles, At({0, 2}), 1.0);
            }),
            (Raised{414, "Error writing values to numeric wave"}));
}

// --- Typed accessors -----------------------------------------------------------------------

TEST_P(HostWaves, SixtyFourBitAccessorsAreExactAndUseTheirRequests) {
  // The first value is INT64_MIN, and the ones written below need more than 53 bits, so a detour
  // through a double would change them.
  WaveHandle signedWave = Make("make /T=i64 /N=(2) s = {-9223372036854775808, 0}", "s");
  WaveHandle unsignedWave = Make("make /T=u64 /N=(1) u = {0}", "u");
  host_->ResetRequestCounts();
  EXPECT_EQ(GetWaveElement<int64_t>(signedWave, At({0})), INT64_MIN);
  SetWaveElement<int64_t>(signedWave, At({1}), 9007199254740993);
  SetWaveElement<uint64_t>(unsignedWave, At({0}), 18446744073709551557u);
  EXPECT_EQ(GetWaveElement<uint64_t>(unsignedWave, At({0})), 18446744073709551557u);
  // These counts hold in both layouts: the single-element accessors for 64-bit integers use their
  // requests even where records can be read directly. The signed and the unsigned read have
  // separate codes, so the two reads count as one here. A view avoids these requests, as a later
  // test shows.
  EXPECT_EQ(host_->RequestCount(kGetInt64), 1);
  EXPECT_EQ(host_->RequestCount(kSetUInt64), 1);
  EXPECT_EQ(Shown("s"),
            "wave root:s type i64 dims 2\n  [0] -9223372036854775808\n"
            "  [1] 9007199254740993\n");
  EXPECT_EQ(RaisedBy([&] { GetWaveElement<int64_t>(signedWave, At({2})); }),
            (Raised{414, "Error reading values from INT64 wave"}));
  EXPECT_EQ(RaisedBy([&] { SetWaveElement<uint64_t>(unsignedWave, At({1}), 1u); }),
            (Raised{414, "Error writing values to UINT64 wave"}));
  // The type test comes first and is strict for 64 bits, so a signed wave is refused for uint64_t
  // although the element exists.
  EXPECT_EQ(RaisedBy([&] { GetWaveElement<uint64_t>(signedWave, At({0})); }),
            (Raised{10011,
                    "ZEP Bug: Unsupported wave type or wave type and template type are not the "
                    "same."}));
}

// An int8_t accessor may work on a u8 wave because the width is the same: 200 reads as 200 - 256 =
// -56, and -2 is stored as 256 - 2 = 254.
TEST_P(HostWaves, SmallerTypedAccessorsConvertTheRealPart) {
  WaveHandle bytes = Make("make /T=u8 /N=(2) b = {200, 0}", "b");
  EXPECT_EQ(GetWaveElement<int8_t>(bytes, At({0})), -56);
  SetWaveElement<int8_t>(bytes, At({1}), -2);
  EXPECT_EQ(GetWaveElement<uint8_t>(bytes, At({1})), 254);
  WaveHandle floats = Make("make /T=f32 /N=(1) f = {0}", "f");
  SetWaveElement<float>(floats, At({0}), 0.1f);
  EXPECT_EQ(GetWaveElement<float>(floats, At({0})), 0.1f);
  // double does not match an f32 wave. The value is not narrowed silently; the caller has to pick
  // the wave's own type.
  EXPECT_EQ(RaisedBy([&] { SetWaveElement<double>(floats, At({0}), 1.0); }),
            (Raised{10011,
                    "ZEP Bug: Unsupported wave type or wave type and input type are not the "
                    "same."}));
}

// --- Request counts: in place, a fill costs no request per element --------------------------

TEST_P(HostWaves, FillingTenThousandElementsCostsNoRequestPerElementInPlace) {
  constexpr int64_t kPoints = 10000;
  WaveHandle wave = Make("make /T=f64 /N=(100,100) big", "big");
  host_->ResetRequestCounts();
  for (int64_t p = 0; p < kPoints; ++p) {
    // p % 100 is the first index and p / 100 the second, so the loop follows the storage order: p
    // = 250 goes to (50, 2), which is offset 50 + 100 * 2 = 250.
    SetWaveElement<double>(wave, At({p % 100, p / 100}), static_cast<double>(p) + 0.5);
  }
  double sum = 0;
  for (int64_t p = 0; p < kPoints; ++p) sum += GetWaveElement<double>(wave, At({p % 100, p / 100}));
  // The sum of p + 0.5 for p below n is n(n - 1)/2 + n/2 = n * n / 2, here 50000000. All the
  // partial sums are exact in a double, so an exact comparison is right.
  EXPECT_EQ(sum, 0.5 * kPoints * kPoints);
  if (InPlace()) {
    // This counts requests of every code, so in place neither the type nor the shape may be asked
    // for either.
    EXPECT_EQ(AllRequests(), 0);
  } else {
    // On the other path only the transfers themselves are counted here, one for each element
    // written and one for each element read.
    EXPECT_EQ(host_->RequestCount(kSetNumeric), kPoints);
    EXPECT_EQ(host_->RequestCount(kGetNumeric), kPoints);
  }
}

TEST_P(HostWaves, AViewResolvesTheWaveOnce) {
  constexpr int64_t kPoints = 10000;
  WaveHandle doubles = Make("make /T=f64 /N=(10000) d", "d");
  WaveHandle longs = Make("make /T=i64 /N=(10,1000) l", "l");
  host_->ResetRequestCounts();
  // The views are made after the reset on purpose: their own queries for type and shape have to
  // appear in the counts below.
  const NumericWaveView d(doubles);
  const NumericWaveView l(longs);
  for (int64_t p = 0; p < kPoints; ++p) {
    d.SetAt<double>(p, static_cast<double>(p));
    // At 2^60 doubles are 256 apart, so the values 2^60 + p would run together if the view passed
    // them through a double.
    l.SetAt<int64_t>(p, (int64_t{1} << 60) + p);
  }
  // Mismatches are added up and checked once, so a broken path gives one failure and not up to
  // 20000 of them.
  int64_t mismatches = 0;
  for (int64_t p = 0; p < kPoints; ++p) {
    mismatches += d.GetAt<double>(p) != static_cast<double>(p);
    // The i64 wave is read by index where it was written by point number, so this also checks
    // IndexOf for each point of the 10 by 1000 shape.
    mismatches += l.Get<int64_t>(l.IndexOf(p)) != (int64_t{1} << 60) + p;
  }
  EXPECT_EQ(mismatches, 0);
  if (InPlace()) {
    EXPECT_EQ(AllRequests(), 0);
  } else {
    // There are two views, so two queries of each kind in total; the 40000 element accesses add
    // none.
    EXPECT_EQ(host_->RequestCount(kWaveDimensions), 2) << "once per view";
    EXPECT_EQ(host_->RequestCount(kWaveType), 2) << "once per view";
    EXPECT_EQ(host_->RequestCount(kSetNumeric), kPoints);
    EXPECT_EQ(host_->RequestCount(kGetInt64), kPoints);
  }
  // (9, 999) is point 9 + 10 * 999 = 9999, the last one. The plain accessor has to see what the
  // view stored.
  EXPECT_EQ(GetWaveElement<int64_t>(longs, At({9, 999})), (int64_t{1} << 60) + 9999);
}

// --- Text waves ----------------------------------------------------------------------------

TEST_P(HostWaves, TextContentsAreWrittenWithOneRequest) {
  WaveHandle wave = Make("make /T=text /N=(4) t", "t");
  // The last text is built with its length of 3, because a string made from the literal alone
  // would end at the zero byte.
  const std::vector<std::string> texts = {"a", "bc", "", std::string("x\0y", 3)};
  host_->ResetRequestCounts();
  SetTextWaveFromList(wave, texts);
  EXPECT_EQ(host_->RequestCount(kTextContents), 1);
  // One request carries all four texts, in both layouts, and no request of another kind goes with
  // it. A loop of single writes would fail here.
  EXPECT_EQ(AllRequests(), 1);
  EXPECT_EQ(host_->FindWave("t")->texts, texts) << "all bytes, zero bytes included";
  for (int64_t k = 0; k < 4; ++k) {
    EXPECT_EQ(GetWaveElement<std::string>(wave, At({k})), texts[static_cast<size_t>(k)]);
  }
  // Reading text costs one request per element in both layouts; direct access to the records
  // covers numbers only.
  EXPECT_EQ(host_->RequestCount(kGetText), 4);
}

// Unlike the whole-wave write, writing a single element ends at the first zero byte, so "ab\0cd"
// is stored as "ab". Texts that contain zero bytes have to go through SetTextWaveFromList.
TEST_P(HostWaves, ATextElementKeepsTheBytesBeforeTheFirstZeroByte) {
  WaveHandle wave = Make("make /T=text /N=(2,2) t", "t");
  SetWaveElement(wave, At({1, 1}), std::string("ab\0cd", 5));
  SetWaveElement(wave, At({0, 1}), "");
  // (1, 1) in the 2 by 2 wave is point 1 + 2 * 1 = 3.
  EXPECT_EQ(host_->FindWave("t")->texts[3], "ab");
  EXPECT_EQ(GetWaveElement<std::string>(wave, At({1, 1})), "ab");
  EXPECT_EQ(GetWaveElement<std::string>(wave, At({0, 1})), "");
  EXPECT_EQ(RaisedBy([&] {
              SetWaveElement(wave, At({2, 0}), "x");
            }),
            (Raised{414, "Error writing values to text wave"}));
  EXPECT_EQ(RaisedBy([&] {
              GetWaveElement<std::string>(wave, At({0, 2}));
            }),
            (Raised{414, "Error reading value from text wave"}));
}

TEST_P(HostWaves, TextElementsWithoutAHandle) {
  WaveHandle wave = Make("make /T=text /N=(1) t = {\"old\"}", "t");
  // The next handle allocation fails. The reader needs a handle to receive the text, so it stops
  // with code 1 and a text of its own.
  host_->FailHandleAllocation(1);
  EXPECT_EQ(RaisedBy([&] { GetWaveElement<std::string>(wave, At({0})); }),
            (Raised{1, "Error creating Orvan Handle."}));
  // The host is asked without a handle and its answer is reported.
  host_->FailHandleAllocation(1);
  host_->ResetRequestCounts();
  EXPECT_EQ(RaisedBy([&] { SetWaveElement(wave, At({0}), "new"); }),
            (Raised{1, "Error writing values to text wave"}));
  // The writer behaves differently from the reader: it still makes its request, and the code
  // raised is the host's answer. The old text must survive.
  EXPECT_EQ(host_->RequestCount(kSetText), 1);
  EXPECT_EQ(host_->FindWave("t")->texts[0], "old");
}

TEST_P(HostWaves, TextContentFailures) {
  WaveHandle wave = Make("make /T=text /N=(2) t = {\"a\", \"b\"}", "t");
  const std::vector<std::string> texts = {"x", "y"};
  // The two failures happen at different stages, before the request and in it. Both raise the bare
  // code with no text, and after both the wave must still hold its old contents, with nothing
  // partly written.
  host_->FailHandleAllocation(1);
  EXPECT_EQ(RaisedBy([&] { SetTextWaveFromList(wave, texts); }), (Raised{1, ""}));
  host_->FailRequest(kTextContents, 1);
  EXPECT_EQ(RaisedBy([&] { SetTextWaveFromList(wave, texts); }), (Raised{kRefused, ""}));
  EXPECT_EQ(host_->FindWave("t")->texts, (std::vector<std::string>{"a", "b"}));
}

// --- Destination waves ---------------------------------------------------------------------

struct Recorded {
  // The names are stored in the order of the calls, so comparing the vector checks both which
  // steps ran and their order.
  std::vector<std::string> calls;
  WaveHandle checked = nullptr;
  // This starts as a value that is not null, because null is a valid thing to be offered. A test
  // can then tell "called with null" from "not called at all".
  WaveHandle offered = reinterpret_cast<WaveHandle>(1);
  WaveHandle filled = nullptr;
};

// The callbacks keep a reference to r, so r has to outlive them. HandleDestWave calls them while
// it runs, and the tests therefore hold r in a local variable.
DestWaveCallbacks Recording(Recorded& r, WaveTypeCode type) {
  return {[&r](WaveHandle existing) {
            r.calls.push_back("checkExisting");
            r.checked = existing;
          },
          [&r, type](WaveHandle existing) {
            r.calls.push_back("chooseType");
            r.offered = existing;
            return type;
          },
          [&r](WaveHandle wave) {
            r.calls.push_back("fill");
            r.filled = wave;
            // The fill writes point 2 as a double, so it works only if the type is kFloat64 and
            // the wave has at least three points. An error raised here would come out of
            // HandleDestWave.
            SetWaveElement<double>(wave, At({2}), 42.0);
          }};
}

DataFolderAndName Destination(DataFolderHandle folder, const std::string& name) {
  DataFolderAndName d{};
  d.folder = folder;
  // copy adds no terminating zero. The structure starts zeroed and the last byte is kept free, so
  // the name stays terminated, and a longer one would be cut.
  name.copy(d.name, sizeof d.name - 1);
  return d;
}

// HandleDestWave accepts only vectors of 11 entries, so the unused sizes are written out as zeros.
const DimensionSizes kThreePoints = {3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

TEST_P(HostWaves, ADestinationOfAnUnusedNameIsCreated) {
  Recorded r;
  host_->ResetRequestCounts();
  HandleDestWave(0, Destination(nullptr, "fresh"), false, kThreePoints,
                 Recording(r, wave_type::kFloat64));
  // No wave of this name exists, so there is nothing to check, and chooseType is offered null.
  EXPECT_EQ(r.calls, (std::vector<std::string>{"chooseType", "fill"}));
  EXPECT_EQ(r.offered, nullptr);
  ASSERT_NE(Find("fresh"), nullptr);
  EXPECT_EQ(r.filled, Find("fresh"));
  // The first 30 characters end just before the sizes, so this checks the folder, the name and the
  // type. That the third point exists is shown by the read below.
  EXPECT_EQ(Shown("fresh").substr(0, 30), "wave root:fresh type f64 dims ");
  EXPECT_EQ(GetWaveElement<double>(Find("fresh"), At({2})), 42.0);
  // The first request looks for a wave of the name and the second makes the new one. The notice
  // that the wave was modified follows once, after the fill.
  EXPECT_EQ(host_->RequestCount(kMakeDestWave), 2);
  EXPECT_EQ(host_->RequestCount(kWaveModified), 1);
  EXPECT_TRUE(host_->FindWave("fresh")->modified);
  EXPECT_EQ(host_->RequestCount(kSetWaveRef), 0) << "no reference, nothing handed back";
}

TEST_P(HostWaves, AnExistingDestinationIsCheckedThenOverwritten) {
  WaveHandle old = Make("make /T=i32 /N=(2) old = {5, 6}", "old");
  Recorded r;
  const DimensionSizes fourByTwo = {4, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  HandleDestWave(0, Destination(nullptr, "old"), false, fourByTwo,
                 Recording(r, wave_type::kFloat64));
  // The existing wave is shown to both callbacks before it is changed, so checkExisting can refuse
  // it and chooseType can take its type into account.
  EXPECT_EQ(r.calls, (std::vector<std::string>{"checkExisting", "chooseType", "fill"}));
  EXPECT_EQ(r.checked, old);
  EXPECT_EQ(r.offered, old);
  EXPECT_EQ(host_->FindWave("old")->Type(), wave_type::kFloat64);
  // The wave is looked up again after the overwrite instead of using the old handle. Its type went
  // from i32 to f64 and its shape from {2} to {4, 2}.
  EXPECT_EQ(GetWaveDimensions(Find("old")).sizes, fourByTwo);
}

TEST_P(HostWaves, ADestinationInASubFolder) {
  ASSERT_EQ(host_->Run("newfolder root:sub"), 0);
  // The marker wave only serves to get at the folder: its record points to the subfolder, which is
  // then passed as the destination's folder. The other tests pass null, which leads to the root
  // folder.
  Make("make /T=f64 /N=(1) root:sub:marker", "root:sub:marker");
  zephost::Folder* sub = host_->FindWave("root:sub:marker")->folder;
  Recorded r;
  HandleDestWave(0, Destination(sub, "made"), false, kThreePoints,
                 Recording(r, wave_type::kFloat64));
  ASSERT_NE(Find("root:sub:made"), nullptr);
  EXPECT_EQ(Find("made"), nullptr) << "not in the root folder";
}

TEST_P(HostWaves, AFreeDestinationIgnoresAWaveOfTheName) {
  Make("make /T=text /N=(1) taken", "taken");
  Recorded r;
  host_->ResetRequestCounts();
  HandleDestWave(0, Destination(nullptr, "taken"), true, kThreePoints,
                 Recording(r, wave_type::kFloat64));
  EXPECT_EQ(r.calls, (std::vector<std::string>{"chooseType", "fill"}));
  // With the free flag set the name is not looked up, so checkExisting is skipped and null is
  // offered although a wave "taken" exists. This saves the first request, which is why only one is
  // counted.
  EXPECT_EQ(r.offered, nullptr);
  EXPECT_EQ(r.filled, Find("_free1_"));
  EXPECT_EQ(host_->FindWave("taken")->Type(), wave_type::kText) << "left alone";
  EXPECT_EQ(host_->RequestCount(kMakeDestWave), 1);
  EXPECT_EQ(host_->RequestCount(kWaveModified), 1);
}

TEST_P(HostWaves, ARefusalOfTheExistingWaveEndsTheSteps) {
  Make("make /T=text /N=(1) taken = {\"keep\"}", "taken");
  Recorded r;
  DestWaveCallbacks callbacks = Recording(r, wave_type::kFloat64);
  // Only this callback is replaced, and it records nothing. The empty list of calls below
  // therefore shows that chooseType and fill did not run after it raised.
  callbacks.checkExisting = [](WaveHandle) { Raise(ERR_INVALID_TYPE, "Only text waves"); };
  host_->ResetRequestCounts();
  EXPECT_EQ(RaisedBy([&] {
              HandleDestWave(0, Destination(nullptr, "taken"), false, kThreePoints, callbacks);
            }),
            (Raised{10011, "Only text waves"}));
  EXPECT_TRUE(r.calls.empty());
  // The one request is the lookup. The request that would overwrite the wave comes after the
  // check, so the old text is still there.
  EXPECT_EQ(host_->RequestCount(kMakeDestWave), 1);
  EXPECT_EQ(host_->FindWave("taken")->texts, std::vector<std::string>{"keep"});
}

TEST_P(HostWaves, AFailingFillSkipsTheModifiedNotice) {
  Recorded r;
  DestWaveCallbacks callbacks = Recording(r, wave_type::kFloat64);
  // By the time the fill runs the wave has been made. Nothing undoes that when the fill raises, so
  // callers can find a wave that is there but not filled, and the host gets no notice about it.
  callbacks.fill = [](WaveHandle) { Raise(ERR_CONVERSION, "fill failed"); };
  host_->ResetRequestCounts();
  EXPECT_EQ(RaisedBy([&] {
              HandleDestWave(0, Destination(nullptr, "w"), false, kThreePoints, callbacks);
            }),
            (Raised{10012, "fill failed"}));
  EXPECT_NE(Find("w"), nullptr) << "the created wave stays";
  EXPECT_EQ(host_->RequestCount(kWaveModified), 0);
}

TEST_P(HostWaves, RefusedDestinationRequestsAreReported) {
  Recorded r;
  host_->FailRequest(kMakeDestWave, 1);
  EXPECT_EQ(RaisedBy([&] {
              HandleDestWave(0, Destination(nullptr, "w"), false, kThreePoints,
                             Recording(r, wave_type::kFloat64));
            }),
            (Raised{kRefused, "Error retrieving wave from operation."}));
  // The lookup was refused, so no callback may have run yet.
  EXPECT_TRUE(r.calls.empty());
  // The 2 lets the first request pass and refuses the second. The lookup succeeds, chooseType
  // runs, and the error now carries the text for creating the wave.
  host_->FailRequest(kMakeDestWave, 2);
  EXPECT_EQ(RaisedBy([&] {
              HandleDestWave(0, Destination(nullptr, "w"), false, kThreePoints,
                             Recording(r, wave_type::kFloat64));
            }),
            (Raised{kRefused, "Error creating or changing wave."}));
  EXPECT_EQ(r.calls, std::vector<std::string>{"chooseType"});
  // A free wave needs no lookup, so its first request already is the creation. The same planned
  // refusal therefore gives the other text than at the start of this test.
  host_->FailRequest(kMakeDestWave, 1);
  EXPECT_EQ(RaisedBy([&] {
              HandleDestWave(0, Destination(nullptr, "w"), true, kThreePoints,
                             Recording(r, wave_type::kFloat64));
            }),
            (Raised{kRefused, "Error creating or changing wave."}));
  // None of the three attempts may leave a wave behind.
  EXPECT_EQ(Find("w"), nullptr);
}

// The host gives each destination parameter a reference and expects it back for the wave
// made under it.
TEST_P(HostWaves, TheDestinationReferenceGoesBackWithTheWave) {
  // The keys are given as b, then a, and the wave is expected to hold a, then b, so the operation
  // returns them sorted and not in the order of the text.
  ASSERT_EQ(host_->Run("JSONZEP_Parse \"{\\\"b\\\": 1, \\\"a\\\": 2}\""), 0) << host_->History();
  host_->ResetRequestCounts();
  ASSERT_EQ(host_->Run("JSONZEP_GetKeys V_Value, \"\", keys"), 0) << host_->History();
  // Here the destination comes from a command's parameter and has a reference, so it is handed
  // back exactly once. The direct calls above pass 0 and must hand back nothing.
  EXPECT_EQ(host_->RequestCount(kSetWaveRef), 1);
  EXPECT_EQ(host_->FindWave("keys")->texts, (std::vector<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace zep
