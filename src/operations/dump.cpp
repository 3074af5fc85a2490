// JSONZEP_Dump: a whole document back to JSON text, in S_Value.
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
  DumpedText text;
  try {
    text = WalkDocument(store.DepthBound(slot), [&] { return DumpJson(document, indent); });
  } catch (const Json::type_error& e) {
    Raise(ERR_DUMP_FAILED, "Dumping json failed: {}", e.what());
  }
  SetStringOutput("S_Value", text.CString());
}

}  // namespace zep
