// zephost's waves: both record layouts, the element requests, text contents and destinations.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "fake_module.h"
#include "waves.h"
#include "zephost.h"

extern "C" {
// A handle is a pointer to the pointer to its bytes, and its length comes from GetHandleSize, not
// from a terminator. Each one made in a test body must be disposed there, since TearDown expects
// no live handles.
char** NewHandle(int64_t size);
void DisposeHandle(char** h);
int64_t GetHandleSize(char** h);
}

namespace {

using fake_module::Call;
using fake_module::Slot;

// The runner is registered as a plain function address, which cannot carry captures, so the lambda
// of the current test waits here for WaveRunner to call it.
std::function<int32_t(void*)> gBody;

// Fields are copied out with memcpy because the records are packed: the wave pointer at offset 4,
// for example, is not aligned for a direct 8-byte read.
template <typename T>
T At(const void* record, int64_t offset) {
  T v;
  std::memcpy(&v, static_cast<const unsigned char*>(record) + offset, sizeof v);
  return v;
}

int32_t WaveRunner(void* p) { return gBody(p); }

// FAKE_Wave wave:w, DataFolderAndName:{dest, real}: w at 4, dest at 20 (folder) / 28 (name),
// its reference at 284.
int32_t WaveZepMain(void** record) {
  auto& s = fake_module::Get();
  // The module state outlives a single host, so it is cleared for each attach. The record must be
  // stored after this, or the reset would wipe it.
  s = {};
  s.record = record;
  if (Call(221, {1}) == 0) s.records = true;
  // Both parameters are optional, so a test can give a wave alone ("w") or a destination alone (",
  // other"). The size passed below is 16 for w, 272 for dest and 16 for the trailer, 304 in all.
  const char* text = "FAKE_Wave [wave:w], [DataFolderAndName:{dest, real}]";
  Call(187, {Slot(text), Slot(""), Slot(""), 304, reinterpret_cast<uint64_t>(&WaveRunner), 2});
  int64_t zero = 0;
  std::memcpy(static_cast<unsigned char*>(*record) + 6, &zero, 8);
  return 0;
}

// Dimensions that a test does not set stay at index 0.
struct Index {
  int64_t i[10] = {};
};

// Returns the real part and hands out the imaginary part and the result code on demand. The pair
// starts at -7 so that a request that writes nothing shows up as -7 and not as a plausible 0.
double ReadPoint(void** wave, int64_t i0, int64_t i1 = 0, double* imag = nullptr,
                 int64_t* code = nullptr) {
  Index idx;
  idx.i[0] = i0;
  idx.i[1] = i1;
  double pair[2] = {-7, -7};
  int64_t r = Call(87, {Slot(wave), Slot(idx.i), Slot(pair)});
  if (code) *code = r;
  if (imag) *imag = pair[1];
  return pair[0];
}

// Every test gets its own host, built in SetUp because the wave layout under test is one of the
// host's constructor settings.
class WaveLayouts : public ::testing::TestWithParam<zephost::WaveLayout> {
 protected:
  void SetUp() override {
    zephost::HostSettings settings;
    settings.waveLayout = GetParam();
    host_ = std::make_unique<zephost::Host>(settings);
    host_->AttachModule(&WaveZepMain);
  }
  void TearDown() override {
    // The count has to be read while the host still exists. The stored body goes last, as it may
    // hold references to locals of the test that has ended.
    EXPECT_EQ(host_->LiveHandles(), 0u);
    host_.reset();
    gBody = nullptr;
  }
  // Runs body inside FAKE_Wave with the given parameter text.
  int32_t Inside(const std::string& params, std::function<int32_t(void*)> body) {
    // The value returned by the body comes back as the result of Run. A line that the host refuses
    // gives -1 and the body never runs, so a test that depends on its checks having run must look
    // at this result.
    gBody = std::move(body);
    return host_->Run("FAKE_Wave " + params);
  }
  std::unique_ptr<zephost::Host> host_;
};

TEST_P(WaveLayouts, ElementRequestsReadEveryTypeAsTheFastPathWould) {
  struct Case {
    const char* type;
    const char* values;
    std::vector<double> expected;
  };
  // Expected values are what a double can hold. 0.1 as f32 comes back as the widened float, -1 in
  // u8 as 255, 9007199254740993 (2^53 + 1) rounds to 9007199254740992, and the largest u64 rounds
  // up to 2^64.
  const Case cases[] = {
      {"f32", "0.1, -2", {static_cast<double>(0.1f), -2}},
      {"f64", "0.1, NaN", {0.1, NAN}},
      {"i8", "-1, 127", {-1, 127}},
      {"u8", "-1, 7", {255, 7}},
      {"i16", "-32768, 5", {-32768, 5}},
      {"u16", "65535, 0", {65535, 0}},
      {"i32", "-2147483648, 1", {-2147483648.0, 1}},
      {"u32", "4294967295, 2", {4294967295.0, 2}},
      {"i64",
       "-9223372036854775808, 9007199254740993",
       {-9223372036854775808.0, 9007199254740992.0}},
      {"u64",
       "18446744073709551615, 9223372036854775808",
       {18446744073709551616.0, 9223372036854775808.0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    ASSERT_EQ(host_->Run(std::string("make /T=") + c.type + " w = {" + c.values + "}"), 0);
    int32_t result = Inside("w", [&](void* p) {
      void** wave = At<void**>(p, 4);
      unsigned char* record = static_cast<unsigned char*>(*wave);
      // A 1 in the 16-bit field at offset 34 tells a module that it may read the record directly:
      // the type at offset 24 and the elements from offset 400. Otherwise it has to go through
      // requests.
      bool fast = At<uint16_t>(record, 34) == 1;
      EXPECT_EQ(fast, GetParam() == zephost::WaveLayout::kFast);
      for (size_t k = 0; k < c.expected.size(); ++k) {
        double v = ReadPoint(wave, static_cast<int64_t>(k));
        // NaN is unequal to itself, so it needs its own check.
        if (std::isnan(c.expected[k])) {
          EXPECT_TRUE(std::isnan(v));
        } else {
          EXPECT_EQ(v, c.expected[k]);
        }
      }
      int32_t type = static_cast<int32_t>(Call(34, {Slot(wave)}));
      if (fast) {
        EXPECT_EQ(At<int16_t>(record, 24), type);
      }
      EXPECT_EQ(Call(276, {Slot(wave), 2}), 2 * zephost::ElementBytes(type));
      unsigned char* data = reinterpret_cast<unsigned char*>(Call(37, {Slot(wave)}));
      if (fast) {
        EXPECT_EQ(data, record + 400);
      }
      return 0;
    });
    EXPECT_EQ(result, 0) << host_->History();
  }
  EXPECT_FALSE(host_->ProtocolFaults()) << host_->History();
}

TEST_P(WaveLayouts, ElementWritesFollowTheConversionRules) {
  host_->Run("make /T=u64 u = {0, 0}");
  host_->Run("make /T=u8 b = {0, 0}");
  host_->Run("make /T=f64c c = {0, 0, 0, 0}");
  host_->Run("make /T=i64 l = {0}");
  Inside("u", [&](void* p) {
    void** u = At<void**>(p, 4);
    Index idx;
    // 2^63 is one more than an int64_t can hold, so this value only survives if the conversion to
    // u64 does not pass through a signed integer. The -1 written next wraps to 2^64 - 1.
    double pair[2] = {9223372036854775808.0, 0};
    EXPECT_EQ(Call(88, {Slot(u), Slot(idx.i), Slot(pair)}), 0);
    idx.i[0] = 1;
    pair[0] = -1;
    EXPECT_EQ(Call(88, {Slot(u), Slot(idx.i), Slot(pair)}), 0);
    uint64_t got = 0;
    EXPECT_EQ(Call(295, {Slot(u), Slot(idx.i), Slot(&got)}), 0);
    EXPECT_EQ(got, ~uint64_t{0});
    int64_t wrongType = 0;
    // The signed 64-bit read is refused with 190 on a u64 wave; the integer requests do not
    // convert between types.
    EXPECT_EQ(Call(293, {Slot(u), Slot(idx.i), Slot(&wrongType)}), 190);
    return 0;
  });
  Inside("b", [&](void* p) {
    void** b = At<void**>(p, 4);
    Index idx;
    // The fraction is cut toward zero first, giving -1, which then wraps to 255 in u8.
    double pair[2] = {-1.9, 0};
    EXPECT_EQ(Call(88, {Slot(b), Slot(idx.i), Slot(pair)}), 0);
    return 0;
  });
  Inside("c", [&](void* p) {
    void** c = At<void**>(p, 4);
    Index idx;
    idx.i[0] = 1;
    double pair[2] = {1.5, -2.5};
    EXPECT_EQ(Call(88, {Slot(c), Slot(idx.i), Slot(pair)}), 0);
    double imag = 0;
    EXPECT_EQ(ReadPoint(c, 1, 0, &imag), 1.5);
    EXPECT_EQ(imag, -2.5);
    return 0;
  });
  Inside("l", [&](void* p) {
    void** l = At<void**>(p, 4);
    Index idx;
    // This value has no exact double and would round to -2^63, so reading it back unchanged below
    // shows that the 64-bit write takes no detour through a double.
    int64_t v = INT64_MIN + 1;
    EXPECT_EQ(Call(294, {Slot(l), Slot(idx.i), Slot(&v)}), 0);
    return 0;
  });
  EXPECT_EQ(host_->WaveText("u"),
            "wave root:u type u64 dims 2\n  [0] 9223372036854775808\n  [1] 18446744073709551615\n");
  EXPECT_EQ(host_->WaveText("b"), "wave root:b type u8 dims 2\n  [0] 255\n  [1] 0\n");
  EXPECT_EQ(host_->WaveText("c"), "wave root:c type f64c dims 2\n  [0] 0, 0\n  [1] 1.5, -2.5\n");
  EXPECT_EQ(host_->WaveText("l"), "wave root:l type i64 dims 1\n  [0] -9223372036854775807\n");
}

// A script's `make` and a module's element write of the same double must leave the same bits:
// values out of range and NaN are where two separate rules used to disagree.
TEST_P(WaveLayouts, MakeStoresWhatAModuleWriteStores) {
  struct Case {
    const char* type;
    const char* value;
    double written;
    const char* shown;
  };
  // A value that does not fit 32 bits signed becomes -2147483648, and i8 and i16 then keep the low
  // bits of that: 3e9 in i8 gives 0, while 300 gives 300 - 256 = 44. For u32, 5e9 wraps modulo
  // 2^32 to 705032704.
  const Case cases[] = {
      {"i32", "3e9", 3e9, "-2147483648"},
      {"i32", "NaN", NAN, "-2147483648"},
      {"i32", "-3e9", -3e9, "-2147483648"},
      {"i32", "2.9", 2.9, "2"},
      {"i8", "300", 300, "44"},
      {"i8", "3e9", 3e9, "0"},
      {"i16", "-1e10", -1e10, "0"},
      {"u8", "-1", -1, "255"},
      {"u32", "5e9", 5e9, "705032704"},
      {"u64", "1.8e19", 1.8e19, "18000000000000000000"},
      {"i64", "Inf", INFINITY, "-9223372036854775808"},
      {"f32", "1e300", 1e300, "Inf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.value);
    ASSERT_EQ(host_->Run(std::string("make /T=") + c.type + " byScript = {" + c.value + "}"), 0);
    ASSERT_EQ(host_->Run(std::string("make /T=") + c.type + " byModule = {0}"), 0);
    Inside("byModule", [&](void* p) {
      Index idx;
      double pair[2] = {c.written, 0};
      EXPECT_EQ(Call(88, {Slot(At<void**>(p, 4)), Slot(idx.i), Slot(pair)}), 0);
      return 0;
    });
    // The index in front and the line end behind make the match exact, so "2" cannot be found
    // inside "2.9". The headers differ by wave name, which is why whole texts are not compared.
    const std::string element = std::string("  [0] ") + c.shown + "\n";
    EXPECT_NE(host_->WaveText("byScript").find(element), std::string::npos)
        << host_->WaveText("byScript");
    EXPECT_NE(host_->WaveText("byModule").find(element), std::string::npos)
        << host_->WaveText("byModule");
  }
}

TEST_P(WaveLayouts, ElementErrors) {
  host_->Run("make /T=f64 /N=(3,2) m");
  host_->Run("make /T=text t = {\"a\"}");
  host_->Run("make /T=256 odd = {}");
  host_->Run("make /T=256 /N=(2) odd");
  host_->Run("make /T=64 /N=(2) unknown");
  Inside("m", [&](void* p) {
    void** m = At<void**>(p, 4);
    int64_t code = 0;
    // With 3 rows and 2 columns, row 3 and column 2 are the first indexes past the end, and (2, 1)
    // is the last valid element.
    ReadPoint(m, 3, 0, nullptr, &code);
    EXPECT_EQ(code, 414);
    ReadPoint(m, -1, 0, nullptr, &code);
    EXPECT_EQ(code, 414);
    ReadPoint(m, 2, 2, nullptr, &code);
    EXPECT_EQ(code, 414);
    ReadPoint(m, 2, 1, nullptr, &code);
    EXPECT_EQ(code, 0);
    int32_t count = 0;
    int64_t sizes[11];
    // Filled with ones first, so that the zeros found after the two real sizes, up to the last of
    // the eleven entries, must have been written by the request.
    std::memset(sizes, 0xFF, sizeof sizes);
    EXPECT_EQ(Call(78, {Slot(m), Slot(&count), Slot(sizes)}), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(sizes[0], 3);
    EXPECT_EQ(sizes[1], 2);
    EXPECT_EQ(sizes[2], 0);
    EXPECT_EQ(sizes[10], 0);
    return 0;
  });
  for (const auto& c :
       {std::pair<const char*, int64_t>{"t", 412}, {"odd", 1252}, {"unknown", 190}}) {
    const char* name = c.first;
    int64_t expected = c.second;
    Inside(name, [&](void* p) {
      int64_t code = 0;
      ReadPoint(At<void**>(p, 4), 0, 0, nullptr, &code);
      EXPECT_EQ(code, expected) << name;
      return 0;
    });
  }
}

TEST_P(WaveLayouts, TextContentsAndElements) {
  host_->Run("make /T=text t = {\"x\", \"y\", \"z\"}");
  Inside("t", [&](void* p) {
    void** t = At<void**>(p, 4);
    // a, bc and the empty string: offsets 32, 33, 35, 35 then the bytes.
    char** h = NewHandle(35);
    // Offsets count from the start of the handle, so the first equals the table's own size, 4 * 8
    // = 32. Element k runs from offset k to offset k + 1: 33 to 35 is "bc", and 35 to 35 is empty.
    // The last offset must equal the handle's size.
    uint64_t offsets[4] = {32, 33, 35, 35};
    std::memcpy(*h, offsets, 32);
    std::memcpy(*h + 32, "abc", 3);
    EXPECT_EQ(Call(206, {Slot(t), 2, Slot(h)}), 0);
    // The wave still shows these texts at the end of the test, so it keeps its own copy of the
    // bytes.
    DisposeHandle(h);
    Index idx;
    idx.i[0] = 1;
    // An empty handle is enough, as the request resizes it to the element's length.
    char** e = NewHandle(0);
    EXPECT_EQ(Call(91, {Slot(t), Slot(idx.i), Slot(e)}), 0);
    EXPECT_EQ(std::string(*e, static_cast<size_t>(GetHandleSize(e))), "bc");
    DisposeHandle(e);
    char** s = NewHandle(2);
    std::memcpy(*s, "\0q", 2);
    idx.i[0] = 2;
    EXPECT_EQ(Call(92, {Slot(t), Slot(idx.i), Slot(s)}), 0);
    DisposeHandle(s);
    EXPECT_EQ(Call(92, {Slot(t), Slot(idx.i), 0}), 1);
    return 0;
  });
  EXPECT_EQ(host_->WaveText("t"),
            "wave root:t type text dims 3\n  [0] \"a\"\n  [1] \"bc\"\n  [2] \"\\x00q\"\n");
  // Checked before the malformed table below, which does count as a protocol fault; the null
  // handle above only returned an error.
  EXPECT_FALSE(host_->ProtocolFaults());
  Inside("t", [&](void* p) {
    void** t = At<void**>(p, 4);
    char** h = NewHandle(32);
    uint64_t offsets[4] = {32, 40, 33, 32};  // not ascending, wrong end
    std::memcpy(*h, offsets, 32);
    EXPECT_EQ(Call(206, {Slot(t), 2, Slot(h)}), zephost::kBadArguments);
    DisposeHandle(h);
    return 0;
  });
  EXPECT_TRUE(host_->ProtocolFaults());
}

TEST_P(WaveLayouts, DestinationWaves) {
  host_->Run("newfolder root:sub");
  void** made = nullptr;
  // Passes the destination on as the host filled it in: folder at 20, name at 28, reference at
  // 284. Sizes not given are 0 and end the list of dimensions. made is cleared so that a failed
  // call cannot leave the wave of an earlier one.
  auto make = [&](void* p, int32_t options, int32_t type, int64_t n0, int64_t n1 = 0) {
    void* folder = At<void*>(p, 20);
    const char* name = static_cast<const char*>(p) + 28;
    int32_t ref = At<int32_t>(p, 284);
    int64_t sizes[11] = {n0, n1};
    made = nullptr;
    return Call(
        223, {Slot(folder), Slot(name), static_cast<uint64_t>(ref), static_cast<uint64_t>(options),
              Slot(sizes), static_cast<uint64_t>(type), Slot(&made), 0});
  };
  Inside(", root:sub:d", [&](void* p) {
    EXPECT_NE(At<int32_t>(p, 284), 0);
    // Options 17 only find an existing wave: they give 2 while there is none, and the same handle
    // once options 5 have made it.
    EXPECT_EQ(make(p, 17, 0, 3), 2);
    EXPECT_EQ(make(p, 5, 4, 3, 2), 0);
    void** first = made;
    EXPECT_EQ(make(p, 17, 0, 3), 0);
    EXPECT_EQ(made, first);
    void* record = *first;
    EXPECT_EQ(make(p, 5, 128, 4), 0);
    EXPECT_EQ(made, first);
    // Code that keeps a record pointer across such a call has to fetch it again from the handle.
    EXPECT_NE(*first, record);  // a new record behind the same handle
    EXPECT_EQ(Call(1, {Slot(made)}), 0);
    EXPECT_EQ(Call(209, {Slot(made), static_cast<uint64_t>(At<int32_t>(p, 284))}), 0);
    return 0;
  });
  EXPECT_EQ(host_->WaveText("root:sub:d"),
            "wave root:sub:d type i64 dims 4\n  [0] 0\n  [1] 0\n  [2] 0\n  [3] 0\n");
  // With options 8 the destination's name is not used: the result is a free wave, and no wave
  // called "ignored" appears.
  Inside(", ignored", [&](void* p) {
    EXPECT_EQ(make(p, 8, 2, 2), 0);
    return 0;
  });
  EXPECT_EQ(host_->WaveText("_free1_"), "wave _free1_ type f32 dims 2\n  [0] 0\n  [1] 0\n");
  EXPECT_EQ(host_->FindWave("ignored"), nullptr);
  EXPECT_FALSE(host_->ProtocolFaults()) << host_->History();
  Inside(", other", [&](void* p) {
    make(p, 5, 4, 1);
    EXPECT_EQ(Call(209, {Slot(made), 12345}), zephost::kBadArguments);
    return 0;
  });
  EXPECT_TRUE(host_->ProtocolFaults());
}

TEST_P(WaveLayouts, FastPathReadsNeedNoRequests) {
  host_->Run("make /T=f64 /N=(10000) big");
  Inside("big", [&](void* p) {
    void** big = At<void**>(p, 4);
    // Reset here, so that requests made before the loop do not count.
    host_->ResetRequestCounts();
    unsigned char* record = static_cast<unsigned char*>(*big);
    double sum = 0;
    if (At<uint16_t>(record, 34) == 1) {
      for (int k = 0; k < 10000; ++k) sum += At<double>(record, 400 + 8 * k);
    } else {
      for (int k = 0; k < 10000; ++k) sum += ReadPoint(big, k);
    }
    EXPECT_EQ(sum, 0);
    EXPECT_EQ(host_->RequestCount(87), GetParam() == zephost::WaveLayout::kFast ? 0 : 10000);
    return 0;
  });
}

// Each TEST_P above runs once per layout, and a new one gets both without further work.
INSTANTIATE_TEST_SUITE_P(FastAndRequests, WaveLayouts,
                         ::testing::Values(zephost::WaveLayout::kFast,
                                           zephost::WaveLayout::kRequests));

}  // namespace
