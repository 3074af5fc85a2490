// A stack of values in segments of one fixed size, for the values and names a parse keeps
// until their container closes. A vector that doubles leaves every block it outgrew in the C
// heap, resident and unused after the parse: three to four times the most values that were
// ever waiting. Segments never move and are never outgrown, so a parse leaves behind at most
// the segments of the most values it held at once, all of one size, which the heap gives the
// next parse again. None is kept by the thread: a thread's own objects with destructors are
// not safe under MinGW's emulated thread storage once the thread ends. Internal to the front
// end.
#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace zep::json_text {

inline constexpr std::size_t kSegmentBytes = std::size_t{16} << 10;

template <class T>
class SegmentedStack {
 public:
  static constexpr std::size_t kPerSegment = kSegmentBytes / sizeof(T);
  static_assert((kPerSegment & (kPerSegment - 1)) == 0, "an index splits with a shift");
  static_assert(alignof(T) <= alignof(std::max_align_t));

  SegmentedStack() = default;
  SegmentedStack(const SegmentedStack&) = delete;
  SegmentedStack& operator=(const SegmentedStack&) = delete;
  ~SegmentedStack() {
    PopTo(0);
    for (T* segment : segments_) ::operator delete(segment);
  }

  std::size_t size() const noexcept {
    return current_ * kPerSegment + static_cast<std::size_t>(top_ - begin_);
  }
  T& operator[](std::size_t i) noexcept { return segments_[i / kPerSegment][i % kPerSegment]; }

  // Raises what T's constructor raises, or std::bad_alloc; the stack then is as it was.
  template <class... Arguments>
  T& emplace_back(Arguments&&... arguments) {
    if (top_ == limit_) NextSegment();
    T* value = ::new (static_cast<void*>(top_)) T(std::forward<Arguments>(arguments)...);
    ++top_;
    return *value;
  }

  // Destroys the values from `count` on, a segment's run at a time.
  void PopTo(std::size_t count) noexcept {
    if (top_ == nullptr) return;  // no segment yet: nothing to destroy
    for (std::size_t n = size(); n > count;) {
      if (top_ == begin_) {
        --current_;
        begin_ = segments_[current_];
        top_ = limit_ = begin_ + kPerSegment;
      }
      const std::size_t run = std::min(static_cast<std::size_t>(top_ - begin_), n - count);
      std::destroy(top_ - run, top_);
      top_ -= run;
      n -= run;
    }
  }

  // Calls `f(first, last)` for each run of values from `from` on that lies in one segment.
  template <class F>
  void ForEachRun(std::size_t from, F&& f) {
    const std::size_t end = size();
    while (from < end) {
      const std::size_t segment = from / kPerSegment;
      const std::size_t stop = std::min(end, (segment + 1) * kPerSegment);
      T* first = segments_[segment];
      f(first + from % kPerSegment, first + (stop - segment * kPerSegment));
      from = stop;
    }
  }

  // Moves the values from `from` on, in order, to the end of `out` (a vector with room for
  // them, so that nothing here allocates); they stay on the stack, moved from.
  template <class Out>
  void MoveAppendTo(std::size_t from, Out& out) {
    ForEachRun(from, [&out](T* run, T* end) {
      out.insert(out.end(), std::make_move_iterator(run), std::make_move_iterator(end));
    });
  }

  // The values from `from` on, when they lie in one segment (most containers); else null.
  T* Contiguous(std::size_t from) noexcept {
    if (from == size()) return top_;
    return from / kPerSegment == (size() - 1) / kPerSegment ? &(*this)[from] : nullptr;
  }

 private:
  void NextSegment() {
    const std::size_t next = begin_ == nullptr ? 0 : current_ + 1;
    if (next == segments_.size()) {
      // Room for the pointer first, so that a segment once taken cannot be lost.
      if (segments_.size() == segments_.capacity()) {
        segments_.reserve(std::max<std::size_t>(16, 2 * segments_.capacity()));
      }
      segments_.push_back(static_cast<T*>(::operator new(kSegmentBytes)));
    }
    current_ = next;
    begin_ = segments_[next];
    top_ = begin_;
    limit_ = begin_ + kPerSegment;
  }

  std::vector<T*> segments_;
  std::size_t current_ = 0;  // the segment `top_` is in
  T* begin_ = nullptr;
  T* top_ = nullptr;
  T* limit_ = nullptr;
};

}  // namespace zep::json_text
