// Shared set-up of the benchmarks: the module linked in, driven by the stand-in host
// in-process, with operations called through their registered runners and records filled
// here, so that the host's command-line parsing is not part of what is measured.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "abi/host_abi.h"
#include "abi/records.h"
#include "zephost.h"

namespace zepbench {

inline std::string ReadCorpus(const std::string& name) {
  std::ifstream in(std::string(ZEP_CORPUS_DIR) + "/" + name, std::ios::binary);
  if (!in) throw std::runtime_error("missing corpus file " + name);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The host with the module attached, shared by every benchmark of one executable.
inline zephost::Host& BenchHost() {
  static zephost::Host* host = [] {
    auto* h = new zephost::Host();
    h->AttachModule(&ZEPMain);
    return h;
  }();
  return *host;
}

// The runner the module registered for an operation, by its name.
inline zephost::RunnerFunction RunnerOf(const std::string& name) {
  for (const auto& op : BenchHost().Operations()) {
    if (op.templateText.rfind(name + " ", 0) == 0 || op.templateText == name) return op.runner;
  }
  throw std::runtime_error("operation not registered: " + name);
}

// A host handle holding `text` without terminator, as the host passes string parameters.
inline Handle TextHandle(const std::string& text) {
  Handle h = NewHandle(static_cast<int64_t>(text.size()));
  if (h == nullptr) throw std::runtime_error("NewHandle failed");
  if (!text.empty()) std::memcpy(*h, text.data(), text.size());
  return h;
}

// JSONZEP_Parse of the text in `text` through its runner; returns the new document's id.
inline double ParseThroughModule(zephost::RunnerFunction parse, Handle text) {
  zep::ParseRecord record{};
  record.jsonStr.given = 1;
  record.jsonStr.value = text;
  if (parse(&record) != 0) throw std::runtime_error("JSONZEP_Parse failed");
  return *BenchHost().GetNumber("V_Value");
}

inline double ParseThroughModule(const std::string& text) {
  Handle handle = TextHandle(text);
  try {
    const double id = ParseThroughModule(RunnerOf("JSONZEP_Parse"), handle);
    DisposeHandle(handle);
    return id;
  } catch (...) {
    DisposeHandle(handle);
    throw;
  }
}

}  // namespace zepbench
