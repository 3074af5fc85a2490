// The parse and release benchmarks: the module's JSONZEP_Parse and JSONZEP_Release through
// their registered runners (the store's slot filled and emptied as a user's call does it), the
// library's parse and the destruction of its value, and, where they are installed, rapidjson's
// full-precision DOM parse and the destruction of its document and simdjson's DOM parse. Every
// side parses the same bytes and frees its document at once, and each half is timed on the
// thread's CPU clock. Two ways: rounds of one parse per side, whose first side turns with every
// round, so that none always finds the caches and the heap as another left them; and each
// side's repetitions in a row, so that each finds the caches and the heap as its own previous
// parse left them. No Google Benchmark here: the Windows build, which has none, runs the same
// rounds.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>
#if ZEP_BENCH_RAPIDJSON
#include <rapidjson/document.h>
#endif
#if ZEP_BENCH_SIMDJSON
#include <simdjson.h>
#endif

#include "abi/records.h"
#include "bench_support.h"
#include "cpu_clock.h"

#ifndef ZEP_BENCH_RAPIDJSON
#define ZEP_BENCH_RAPIDJSON 0
#endif
#ifndef ZEP_BENCH_SIMDJSON
#define ZEP_BENCH_SIMDJSON 0
#endif

namespace zepbench {

inline const char* const kCorpora[] = {"canada.json",    "citm_catalog.json", "twitter.json",
                                       "gsoc-2018.json", "mesh.json",         "numbers.json"};

// Parses of each side in a row: enough that the caches and the heap hold what that side's own
// parses left, few enough that every iteration still visits every side.
inline constexpr int kRepetitionsInRow = 10;

inline void ReleaseThroughModule(zephost::RunnerFunction release, double id) {
  zep::ReleaseRecord record{};
  record.jsonId.given = 1;
  record.jsonId.value = id;
  record.jsonId.word = 1;
  if (release(&record) != 0) throw std::runtime_error("JSONZEP_Release failed");
}

// CPU nanoseconds summed over the rounds, per side and half.
struct ParseReleaseTotals {
  int64_t rounds = 0;
  double moduleParse = 0, moduleRelease = 0;
  double libraryParse = 0, libraryRelease = 0;
  double rapidjsonParse = 0, rapidjsonRelease = 0;
  double simdjsonParse = 0;

  double ModuleTotal() const { return moduleParse + moduleRelease; }
  double LibraryTotal() const { return libraryParse + libraryRelease; }
};

class ParseReleaseRounds {
 public:
  explicit ParseReleaseRounds(const std::string& text)
      : text_(text),
        handle_(TextHandle(text)),
        parse_(RunnerOf("JSONZEP_Parse")),
        release_(RunnerOf("JSONZEP_Release")) {
#if ZEP_BENCH_SIMDJSON
    padded_ = simdjson::padded_string(text_);
#endif
  }
  ~ParseReleaseRounds() { DisposeHandle(handle_); }
  ParseReleaseRounds(const ParseReleaseRounds&) = delete;
  ParseReleaseRounds& operator=(const ParseReleaseRounds&) = delete;

  static constexpr bool kWithRapidjson = ZEP_BENCH_RAPIDJSON != 0;
  static constexpr bool kWithSimdjson = ZEP_BENCH_SIMDJSON != 0;
  static constexpr int kSides = 2 + (kWithRapidjson ? 1 : 0) + (kWithSimdjson ? 1 : 0);

  // One parse and release per side.
  void Round() {
    const int first = static_cast<int>(turns_++ % kSides);
    for (int k = 0; k < kSides; ++k) RunSide((first + k) % kSides);
    ++totals_.rounds;
  }

  // `repetitions` parses and releases of each side one after another, then the next side's.
  void RoundInRow(int repetitions) {
    const int first = static_cast<int>(turns_++ % kSides);
    for (int k = 0; k < kSides; ++k) {
      for (int r = 0; r < repetitions; ++r) RunSide((first + k) % kSides);
    }
    totals_.rounds += repetitions;
  }

  const ParseReleaseTotals& Totals() const { return totals_; }

 private:
  void RunSide(int side) {
    if (side == 0) return RunModule();
    if (side == 1) return RunLibrary();
    if (kWithRapidjson && side == 2) return RunRapidjson();
    RunSimdjson();
  }

  void RunModule() {
    double id = 0;
    totals_.moduleParse += NanosecondsOf([&] { id = ParseThroughModule(parse_, handle_); });
    totals_.moduleRelease += NanosecondsOf([&] { ReleaseThroughModule(release_, id); });
  }

  void RunLibrary() {
    std::optional<nlohmann::json> doc;
    totals_.libraryParse += NanosecondsOf([&] { doc.emplace(nlohmann::json::parse(text_)); });
    if (doc->is_discarded()) throw std::runtime_error("library parse failed");
    totals_.libraryRelease += NanosecondsOf([&] { doc.reset(); });
  }

  void RunRapidjson() {
#if ZEP_BENCH_RAPIDJSON
    std::optional<rapidjson::Document> doc;
    totals_.rapidjsonParse += NanosecondsOf([&] {
      doc.emplace();
      doc->Parse<rapidjson::kParseFullPrecisionFlag>(text_.data(), text_.size());
    });
    if (doc->HasParseError()) throw std::runtime_error("rapidjson parse failed");
    totals_.rapidjsonRelease += NanosecondsOf([&] { doc.reset(); });
#endif
  }

  // simdjson's DOM parser, kept from one parse to the next as simdjson is meant to be used: its
  // document lives in the parser's buffers, which the next parse fills again, so that it
  // allocates nothing after the first and has nothing to free. Its text is a copy with the
  // padding it reads past the end, made once.
  void RunSimdjson() {
#if ZEP_BENCH_SIMDJSON
    simdjson::error_code error = simdjson::SUCCESS;
    totals_.simdjsonParse += NanosecondsOf([&] { error = simdjsonParser_.parse(padded_).error(); });
    if (error != simdjson::SUCCESS) throw std::runtime_error("simdjson parse failed");
#endif
  }

  const std::string& text_;
#if ZEP_BENCH_SIMDJSON
  simdjson::padded_string padded_;
  simdjson::dom::parser simdjsonParser_;
#endif
  int64_t turns_ = 0;
  Handle handle_;
  zephost::RunnerFunction parse_;
  zephost::RunnerFunction release_;
  ParseReleaseTotals totals_;
};

}  // namespace zepbench
