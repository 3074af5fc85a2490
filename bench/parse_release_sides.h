// One round of the parse and release benchmarks: the module's JSONZEP_Parse and
// JSONZEP_Release through their registered runners (the store's slot filled and emptied as a
// user's call does it), the library's parse and the destruction of its value, and, where it is
// installed, rapidjson's full-precision DOM parse and the destruction of its document. Every
// side parses the same bytes and frees its document at once, and each half is timed on the
// thread's CPU clock. Which side goes first turns with every round, so that none always
// finds the caches and the heap as another left them. No Google Benchmark here: the Windows
// build, which has none, runs the same rounds.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>
#if ZEP_BENCH_RAPIDJSON
#include <rapidjson/document.h>
#endif

#include "abi/records.h"
#include "bench_support.h"
#include "cpu_clock.h"

#ifndef ZEP_BENCH_RAPIDJSON
#define ZEP_BENCH_RAPIDJSON 0
#endif

namespace zepbench {

inline const char* const kCorpora[] = {"canada.json",    "citm_catalog.json", "twitter.json",
                                       "gsoc-2018.json", "mesh.json",         "numbers.json"};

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

  double ModuleTotal() const { return moduleParse + moduleRelease; }
  double LibraryTotal() const { return libraryParse + libraryRelease; }
};

class ParseReleaseRounds {
 public:
  explicit ParseReleaseRounds(const std::string& text)
      : text_(text),
        handle_(TextHandle(text)),
        parse_(RunnerOf("JSONZEP_Parse")),
        release_(RunnerOf("JSONZEP_Release")) {}
  ~ParseReleaseRounds() { DisposeHandle(handle_); }
  ParseReleaseRounds(const ParseReleaseRounds&) = delete;
  ParseReleaseRounds& operator=(const ParseReleaseRounds&) = delete;

  static constexpr bool kWithRapidjson = ZEP_BENCH_RAPIDJSON != 0;
  static constexpr int kSides = kWithRapidjson ? 3 : 2;

  void Round() {
    const int first = static_cast<int>(totals_.rounds % kSides);
    for (int k = 0; k < kSides; ++k) RunSide((first + k) % kSides);
    ++totals_.rounds;
  }

  const ParseReleaseTotals& Totals() const { return totals_; }

 private:
  void RunSide(int side) {
    if (side == 0) return RunModule();
    if (side == 1) return RunLibrary();
    RunRapidjson();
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

  const std::string& text_;
  Handle handle_;
  zephost::RunnerFunction parse_;
  zephost::RunnerFunction release_;
  ParseReleaseTotals totals_;
};

}  // namespace zepbench
