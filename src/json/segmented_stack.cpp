#include "json/segmented_stack.h"

#include <vector>

namespace zep::json_text::segments {
namespace {

// A thread keeps a few segments, enough for the next parse of a text of some tens of
// kilobytes to take none from the heap; a parse that needs more gives the rest back to the
// heap when it ends, so that they are not counted against the document it made. Blocks of
// one size freed together are what the heap reuses best: the next parse takes them again.
constexpr std::size_t kKeptSegments = 4;

// One per thread, as parses on different threads run side by side.
struct KeptSegments {
  std::vector<void*> spare;
  KeptSegments() = default;
  KeptSegments(const KeptSegments&) = delete;
  KeptSegments& operator=(const KeptSegments&) = delete;
  ~KeptSegments() {
    for (void* segment : spare) ::operator delete(segment);
  }
};

KeptSegments& ThreadSegments() {
  thread_local KeptSegments kept;
  return kept;
}

}  // namespace

void* Take() {
  KeptSegments& kept = ThreadSegments();
  if (!kept.spare.empty()) {
    void* segment = kept.spare.back();
    kept.spare.pop_back();
    return segment;
  }
  // Room to keep every segment it may hand back, so that Give never allocates.
  if (kept.spare.capacity() < kKeptSegments) kept.spare.reserve(kKeptSegments);
  return ::operator new(kSegmentBytes);
}

void Give(void* segment) noexcept {
  KeptSegments& kept = ThreadSegments();
  if (kept.spare.size() < kKeptSegments && kept.spare.capacity() >= kKeptSegments) {
    kept.spare.push_back(segment);
  } else {
    ::operator delete(segment);
  }
}

}  // namespace zep::json_text::segments
