// Any bytes as the text of JSONZEP_Parse. What parses is dumped at every indentation the
// operation allows, the dump is parsed again, and the second dump must equal the first; a
// text that does not parse must fail with a parse error and leave the store as it was.
#include <cstddef>
#include <cstdint>
#include <string>

#include "abi/records.h"
#include "fuzz_host.h"
#include "store_snapshot.h"

namespace {

struct Outcome {
  int32_t code = 0;
  double id = 0;
  std::string text;
};

Outcome Parse(zepfuzz::FuzzHost& fh, const std::string& text) {
  zep::ParseRecord record{};
  record.q.given = 1;
  record.jsonStr.given = 1;
  record.jsonStr.value = zepfuzz::TextHandle(text);
  Outcome out;
  out.code = fh.RunnerOf("JSONZEP_Parse")(&record);
  DisposeHandle(record.jsonStr.value);
  if (out.code == 0) out.id = *fh.Host().GetNumber("V_Value");
  return out;
}

Outcome Dump(zepfuzz::FuzzHost& fh, double id, int indent) {
  zep::DumpRecord record{};
  record.q.given = 1;
  record.ind.given = 1;
  record.ind.value = indent;
  record.jsonId.given = 1;
  record.jsonId.value = id;
  Outcome out;
  out.code = fh.RunnerOf("JSONZEP_Dump")(&record);
  if (out.code == 0) out.text = *fh.Host().GetString("S_Value");
  return out;
}

void Release(zepfuzz::FuzzHost& fh, double id) {
  zep::ReleaseRecord record{};
  record.jsonId.given = 1;
  record.jsonId.word = 1;
  record.jsonId.value = id;
  if (fh.RunnerOf("JSONZEP_Release")(&record) != 0) zepfuzz::Fail("release of a parsed document");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zepfuzz::FuzzHost fh;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const zeptest::StoreSnapshot empty = zeptest::StoreSnapshot::Take();

  const Outcome parsed = Parse(fh, text);
  if (parsed.code != 0) {
    // 10003: a number that no double holds, reported by the library as an unexpected error.
    if (parsed.code != 10009 && parsed.code != 10003)
      zepfuzz::Fail("JSONZEP_Parse gave code " + std::to_string(parsed.code));
    if (!(zeptest::StoreSnapshot::Take().WithoutNewDocument(empty, true) == empty))
      zepfuzz::Fail("a failed parse left a document behind");
  } else {
    for (int indent = -1; indent <= 10; ++indent) {
      const Outcome first = Dump(fh, parsed.id, indent);
      if (first.code != 0) {
        // Strings are kept as the bytes of the text; the dump refuses what is not UTF-8.
        if (first.code != 10010)
          zepfuzz::Fail("JSONZEP_Dump gave code " + std::to_string(first.code));
        continue;
      }
      const Outcome again = Parse(fh, first.text);
      if (again.code != 0) zepfuzz::Fail("the dump does not parse: " + first.text);
      const Outcome second = Dump(fh, again.id, indent);
      if (second.code != 0 || second.text != first.text)
        zepfuzz::Fail("dump at indent " + std::to_string(indent) +
                      " differs after a round trip:\n" + first.text + "\n" + second.text);
      Release(fh, again.id);
    }
    Release(fh, parsed.id);
  }
  if (fh.Host().LiveHandles() != 0 || fh.Host().LivePointers() != 0)
    zepfuzz::Fail("host handles left alive", fh.Host().History());
  if (fh.Host().ProtocolFaults()) zepfuzz::Fail("protocol fault", fh.Host().History());
  return 0;
}
