// Costs of the number and wave primitives that every wave conversion repeats per element:
// significance rounding (format and read back), and numeric element access in place
// against the same access by host request (the host's other record layout).
#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "convert/numbers.h"
#include "interleaved.h"
#include "waves.h"
#include "waves/wave_access.h"
#include "zephost.h"

namespace {

std::vector<double> WideDoubles() {
  std::mt19937_64 random(42);
  std::uniform_real_distribution<double> mantissa(1.0, 10.0);
  std::uniform_int_distribution<int> exponent(-300, 300);
  std::vector<double> values(4096);
  for (double& v : values) v = mantissa(random) * std::pow(10.0, exponent(random));
  return values;
}

void BM_ApplySignificance(benchmark::State& state) {
  const auto values = WideDoubles();
  const auto significance = static_cast<int32_t>(state.range(0));
  size_t k = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(zep::ApplySignificance(values[k++ & 4095], significance));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ApplySignificance)->Arg(zep::NoSignificance)->Arg(0)->Arg(6)->Arg(15);

void BM_ApplySignificanceFloat(benchmark::State& state) {
  std::vector<float> values;
  for (double v : WideDoubles()) values.push_back(static_cast<float>(v * 1e-270));
  const auto significance = static_cast<int32_t>(state.range(0));
  size_t k = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(zep::ApplySignificance(values[k++ & 4095], significance));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ApplySignificanceFloat)->Arg(0)->Arg(6);

// Values as measurements usually come: a few significant digits, exponents near zero.
std::vector<double> MeasuredDoubles() {
  std::mt19937_64 random(7);
  std::uniform_int_distribution<int> digits(1, 9999999);
  std::uniform_int_distribution<int> exponent(-12, 6);
  std::vector<double> values(4096);
  for (double& v : values) v = digits(random) * std::pow(10.0, exponent(random));
  return values;
}

// The rounding as the formatting library and the C library define it: "{:.{}e}", then strtod.
double ByFormatting(double value, int precision) {
  char text[64];
  *fmt::format_to_n(text, sizeof text - 1, "{:.{}e}", value, precision).out = '\0';
  return std::strtod(text, nullptr);
}

// The same digits by the standard conversions, exact at every precision: the module's
// former way for every value, and still its way where the shortcut does not hold.
double ByStandardConversions(double value, int precision) {
  char text[64];
  const auto written =
      std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, precision);
  double result = 0;
  std::from_chars(text, written.ptr, result);
  return result;
}

template <typename Round>
double PassNanoseconds(const std::vector<double>& values, Round round) {
  return zepbench::NanosecondsOf([&] {
    for (double v : values) benchmark::DoNotOptimize(round(v));
  });
}

// ApplySignificance at /S=6 against the two ways of getting the same doubles, each timed
// over the same values by turns. Arg 0: every exponent; Arg 1: measurement-like values.
void BM_SignificanceSideBySide(benchmark::State& state) {
  const auto values = state.range(0) == 0 ? WideDoubles() : MeasuredDoubles();
  constexpr int32_t kSignificance = 6;
  double moduleNs = 0;
  double standardNs = 0;
  double formattingNs = 0;
  for (auto _ : state) {
    moduleNs +=
        PassNanoseconds(values, [](double v) { return zep::ApplySignificance(v, kSignificance); });
    standardNs +=
        PassNanoseconds(values, [](double v) { return ByStandardConversions(v, kSignificance); });
    formattingNs +=
        PassNanoseconds(values, [](double v) { return ByFormatting(v, kSignificance); });
  }
  const double items = static_cast<double>(state.iterations()) * static_cast<double>(values.size());
  state.counters["module_ns"] = moduleNs / items;
  state.counters["standard_conversions_ns"] = standardNs / items;
  state.counters["formatting_ns"] = formattingNs / items;
  state.counters["standard_over_module"] = standardNs / moduleNs;
  state.counters["formatting_over_module"] = formattingNs / moduleNs;
}
BENCHMARK(BM_SignificanceSideBySide)->Arg(0)->Arg(1);

// A host of its own per layout: the layout is fixed when a wave is made.
zephost::Host& HostWith(zephost::WaveLayout layout) {
  static std::unique_ptr<zephost::Host> host;
  static zephost::WaveLayout current{};
  if (!host || current != layout) {
    host.reset();
    zephost::HostSettings settings;
    settings.waveLayout = layout;
    host = std::make_unique<zephost::Host>(settings);
    host->AttachModule(&ZEPMain);
    current = layout;
  }
  return *host;
}

constexpr int64_t kPoints = 100000;

WaveHandle BigWave(zephost::WaveLayout layout) {
  zephost::Host& host = HostWith(layout);
  if (host.FindWave("big") == nullptr)
    host.Run("make /T=f64 /N=(" + std::to_string(kPoints) + ") big");
  return host.FindWave("big")->Handle();
}

// Writing every element of a 100,000-point wave with the typed accessor, then reading it.
void BM_TypedFillAndRead(benchmark::State& state) {
  const auto layout = static_cast<zephost::WaveLayout>(state.range(0));
  WaveHandle wave = BigWave(layout);
  for (auto _ : state) {
    double sum = 0;
    for (int64_t p = 0; p < kPoints; ++p) {
      const zep::ElementIndex index{p};
      zep::SetWaveElement<double>(wave, index, static_cast<double>(p));
      sum += zep::GetWaveElement<double>(wave, index);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_TypedFillAndRead)
    ->Arg(static_cast<int>(zephost::WaveLayout::kFast))
    ->Arg(static_cast<int>(zephost::WaveLayout::kRequests))
    ->Unit(benchmark::kMillisecond);

// The same through a view made once per pass.
void BM_ViewFillAndRead(benchmark::State& state) {
  const auto layout = static_cast<zephost::WaveLayout>(state.range(0));
  WaveHandle wave = BigWave(layout);
  for (auto _ : state) {
    const zep::NumericWaveView view(wave);
    double sum = 0;
    for (int64_t p = 0; p < kPoints; ++p) {
      view.SetAt<double>(p, static_cast<double>(p));
      sum += view.GetAt<double>(p);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_ViewFillAndRead)
    ->Arg(static_cast<int>(zephost::WaveLayout::kFast))
    ->Arg(static_cast<int>(zephost::WaveLayout::kRequests))
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
