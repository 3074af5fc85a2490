// JSONZEP_Dump: a whole document back to JSON text, in S_Value.
#include <cstddef>
#include <utility>

#include "abi/orvan_exception.h"
#include "bridge/outputs.h"
#include "common/number_conversions.h"
#include "json/deep_walk.h"
#include "json/text_output.h"
#include "operations/bodies.h"

namespace zep {
namespace {

constexpr int32_t kCompact = -1;
constexpr int32_t kWidest = 10;

// A dump writes into a buffer its thread keeps from the last dump, whose pages are already
// touched, rather than faulting in a fresh one that grows from empty every time. One per
// thread, as operations on different documents may run side by side. Room for the text of
// a document of a few tens of megabytes is kept; a larger one's buffer is given back.
constexpr std::size_t kKeptDumpBytes = std::size_t{64} << 20;

DumpedText& ThreadDumpBuffer() {
  thread_local DumpedText text;
  return text;
}

}  // namespace

void BodyDump(DocumentStore& store, DumpRecord& record) {
  Require(record.jsonId.Given(), "jsonID not specified.");
  const std::size_t slot = store.FindDocument(record.jsonId.value);

  int32_t indent = 0;
  if (record.ind.Given()) {
    indent = NumberToInt32(record.ind.value, "Invalid integer value at /IND=x.");
    if (indent < kCompact || indent > kWidest) {
      Raise(host_error::kOutOfRange,
            "Intendation must be between {} (compact) or {} (wide indentation).", kCompact,
            kWidest);
    }
  }

  const Json& document = std::as_const(store).DocumentAt(slot);
  // Taken here: a deep document is walked on a thread of its own, which writes into the
  // calling thread's buffer while that thread waits.
  DumpedText& text = ThreadDumpBuffer();
  struct KeepBounded {
    DumpedText& text;
    ~KeepBounded() { text.KeepAtMost(kKeptDumpBytes); }
  } keep{text};
  try {
    WalkDocument(store.DepthBound(slot), [&] {
      DumpJson(document, indent, text);
      return true;
    });
  } catch (const Json::type_error& e) {
    Raise(ERR_DUMP_FAILED, "Dumping json failed: {}", e.what());
  }
  SetStringOutput("S_Value", text.CString());
}

}  // namespace zep
