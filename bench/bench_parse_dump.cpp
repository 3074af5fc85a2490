// JSONZEP_Dump through the module, against the bare library's dump and, where it is
// installed, rapidjson's writers in the same run (the parse is measured with the release in
// bench_parse_release.cpp). Run with repetitions in several processes and read the ratios'
// median and spread:
//   bench/run-spread 5 9 build/bench/bin/bench_parse_dump --benchmark_repetitions=3
#include <benchmark/benchmark.h>

#if __has_include(<sys/resource.h>)
#include <sys/resource.h>
#endif

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#if ZEP_BENCH_RAPIDJSON
#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#endif

#include "abi/records.h"
#include "bench_support.h"
#include "interleaved.h"
#include "store/document_store.h"

namespace {

const char* const kCorpora[] = {"canada.json",    "citm_catalog.json", "twitter.json",
                                "gsoc-2018.json", "mesh.json",         "numbers.json"};

void Release(zephost::RunnerFunction release, double id) {
  zep::ReleaseRecord record{};
  record.jsonId.given = 1;
  record.jsonId.value = id;
  record.jsonId.word = 1;
  if (release(&record) != 0) throw std::runtime_error("JSONZEP_Release failed");
}

// Page faults the calling thread has taken so far (0 where the system does not count them per
// thread).
long MinorFaults() {  // NOLINT(google-runtime-int): getrusage's type
#ifdef RUSAGE_THREAD
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt;
#else
  return 0;
#endif
}

#if ZEP_BENCH_RAPIDJSON
// rapidjson's text of `doc` as /IND=indent lays it out: its Writer for the compact form, its
// PrettyWriter with `indent` spaces otherwise (with none at /IND=0: a line of its own for every
// member and element, ": " after each name, as the library's dump at 0). Both write a double
// as the shortest text that reads back as the same double (Grisu2 with a check, the default
// of 324 decimal places), as the library does.
std::string RapidjsonText(const rapidjson::Document& doc, int indent) {
  rapidjson::StringBuffer buffer;
  if (indent < 0) {
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    doc.Accept(writer);
  } else {
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
    writer.SetIndent(' ', static_cast<unsigned>(indent));
    doc.Accept(writer);
  }
  return {buffer.GetString(), buffer.GetSize()};
}
#endif

// The dump against its anchors, all timed by turns in every iteration on the thread's CPU
// clock, the side that goes first turning with every iteration. The claim is "x_stored":
// JSONZEP_Dump, the text handed to the host included, against the bare library's dump(indent)
// of the very document the module stores plus one copy of its text (what handing it to the
// host costs), so that both walk the same tree in the same memory. "module_faults" counts the
// page faults of one JSONZEP_Dump (the host's copy of the text included). "x_parsed" compares
// with the library's dump of a document the library parsed itself, whose nodes lie in the
// order its parser allocated them. "x_rapidjson" compares with rapidjson's writer of the
// document rapidjson parsed from the same text (full precision), its text copied once too.
void BM_Dump(benchmark::State& state, const char* corpus, int indent) {
  const std::string text = zepbench::ReadCorpus(corpus);
  const double id = zepbench::ParseThroughModule(text);
  const auto dump = zepbench::RunnerOf("JSONZEP_Dump");
  const zep::DocumentStore& store = zep::DocumentStore::Instance();
  const zep::Json& stored = store.DocumentAt(store.FindDocument(id));
  const nlohmann::json parsed = nlohmann::json::parse(text);
  zep::DumpRecord record{};
  record.jsonId.given = 1;
  record.jsonId.value = id;
  record.ind.given = 1;
  record.ind.value = indent;
  double module = 0, storedNs = 0, parsedNs = 0, rapidjsonNs = 0;
  long moduleFaults = 0;  // NOLINT(google-runtime-int): getrusage's type
  auto runModule = [&] {
    const long faultsBefore = MinorFaults();  // NOLINT(google-runtime-int)
    const double once = zepbench::NanosecondsOf([&] {
      if (dump(&record) != 0) throw std::runtime_error("JSONZEP_Dump failed");
    });
    moduleFaults += MinorFaults() - faultsBefore;
    module += once;
    state.SetIterationTime(1e-9 * once);
  };
  auto bareDump = [&](const auto& doc) {
    return zepbench::NanosecondsOf([&] {
      const auto out = doc.dump(indent, ' ', false, nlohmann::json::error_handler_t::strict);
      std::string handedOver(out);
      benchmark::DoNotOptimize(handedOver);
    });
  };
  std::vector<std::function<void()>> sides = {runModule, [&] { storedNs += bareDump(stored); },
                                              [&] { parsedNs += bareDump(parsed); }};
#if ZEP_BENCH_RAPIDJSON
  rapidjson::Document rapid;
  rapid.Parse<rapidjson::kParseFullPrecisionFlag>(text.data(), text.size());
  // The anchor must write the same document: its text read back by the library is the
  // library's document, every double the same.
  const std::string rapidText = RapidjsonText(rapid, indent);
  if (rapid.HasParseError() || nlohmann::json::parse(rapidText) != parsed) {
    Release(zepbench::RunnerOf("JSONZEP_Release"), id);
    state.SkipWithError("rapidjson does not write the corpus's document");
    return;
  }
  const std::string libraryText =
      parsed.dump(indent, ' ', false, nlohmann::json::error_handler_t::strict);
  state.counters["rapidjson_bytes_vs_library"] =
      static_cast<double>(rapidText.size()) / static_cast<double>(libraryText.size());
  sides.emplace_back([&] {
    rapidjsonNs += zepbench::NanosecondsOf([&] {
      std::string handedOver = RapidjsonText(rapid, indent);
      benchmark::DoNotOptimize(handedOver);
    });
  });
#endif
  std::size_t first = 0;
  for (auto _ : state) {
    for (std::size_t k = 0; k < sides.size(); ++k) sides[(first + k) % sides.size()]();
    first = (first + 1) % sides.size();
  }
  Release(zepbench::RunnerOf("JSONZEP_Release"), id);
  state.counters["x_stored"] = module / storedNs;
  state.counters["module_faults"] =
      static_cast<double>(moduleFaults) / static_cast<double>(state.iterations());
  state.counters["x_parsed"] = module / parsedNs;
  const double ms = 1e-6 / static_cast<double>(state.iterations());
  state.counters["module_ms"] = module * ms;
  state.counters["library_ms"] = storedNs * ms;
#if ZEP_BENCH_RAPIDJSON
  state.counters["x_rapidjson"] = module / rapidjsonNs;
  state.counters["rapidjson_ms"] = rapidjsonNs * ms;
#endif
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

const int kRegistered = [] {
  for (const char* corpus : kCorpora) {
    for (int indent : {-1, 0, 2, 4}) {
      const std::string name = std::string("Dump/") + corpus + "/indent:" + std::to_string(indent);
      benchmark::RegisterBenchmark(name.c_str(), BM_Dump, corpus, indent)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
    }
  }
  return 0;
}();

}  // namespace

BENCHMARK_MAIN();
