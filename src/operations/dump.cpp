// JSONZEP_Dump: a whole document back to JSON text, in S_Value.
#include <array>
#include <cstddef>
#include <mutex>
#include <utility>

#include "abi/orvan_exception.h"
#include "bridge/outputs.h"
#include "common/number_conversions.h"
#include "json/deep_walk.h"
#include "json/writing/text_output.h"
#include "operations/bodies.h"

namespace zep {
namespace {

constexpr int32_t kCompact = -1;
constexpr int32_t kWidest = 10;

// A dump writes into a buffer kept from an earlier dump, whose pages are already touched,
// rather than faulting in a fresh one that grows from empty every time. A few are kept, for
// dumps side by side on different threads, in the process rather than per thread: a
// thread's own object with a destructor is not safe in the Windows build (MinGW's emulated
// thread storage frees it as the thread ends, and the heap was found corrupted). Room for the
// text of a document of a few tens of megabytes is kept in all; a larger buffer is given back.
constexpr std::size_t kKeptDumpBytes = std::size_t{64} << 20;
constexpr std::size_t kKeptBuffers = 8;

class KeptDumpBuffers {
 public:
  DumpedText Take() {
    const std::lock_guard hold(mutex_);
    if (count_ == 0) return {};
    bytes_ -= buffers_[count_ - 1].Capacity();
    return std::move(buffers_[--count_]);
  }
  // Keeps `text`'s room for a later dump while there is room to keep it; frees it otherwise.
  void GiveBack(DumpedText&& text) noexcept {
    text.KeepAtMost(kKeptDumpBytes);
    const std::lock_guard hold(mutex_);
    if (text.Capacity() == 0 || count_ == kKeptBuffers ||
        bytes_ + text.Capacity() > kKeptDumpBytes) {
      return;  // freed as `text`'s owner ends
    }
    bytes_ += text.Capacity();
    buffers_[count_++] = std::move(text);
  }

 private:
  std::mutex mutex_;
  std::array<DumpedText, kKeptBuffers> buffers_;
  std::size_t count_ = 0;
  std::size_t bytes_ = 0;
};

KeptDumpBuffers& KeptBuffers() {
  static KeptDumpBuffers kept;
  return kept;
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
  // Taken here: a deep document is walked on a thread of its own, which writes into this
  // buffer while the calling thread waits.
  DumpedText text = KeptBuffers().Take();
  struct GiveBackAtEnd {
    DumpedText& text;
    ~GiveBackAtEnd() { KeptBuffers().GiveBack(std::move(text)); }
  } giveBack{text};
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
