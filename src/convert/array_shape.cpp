#include "convert/array_shape.h"

#include <algorithm>

namespace zep {
namespace {

// MaxArraySize's walk, which also counts, when `leaves` is given, the values that are not
// arrays at each level.
void MeasureLevels(const Json& value, std::size_t level, ArraySizeList& sizes,
                   std::vector<uint64_t>* leaves) {
  if (!value.is_array()) return;
  // The arrays entered and not yet left, each with the next element to look at; the one at
  // position k lies at level + k.
  struct Open {
    const Json::array_t* elements;
    std::size_t next;
  };
  std::vector<Open> open;
  auto enter = [&](const Json& array, std::size_t at) {
    if (at == sizes.size()) sizes.push_back(0);
    sizes[at] = std::max<uint64_t>(sizes[at], array.size());
    open.push_back({&array.get_ref<const Json::array_t&>(), 0});
  };
  enter(value, level);
  while (!open.empty()) {
    Open& top = open.back();
    const Json::array_t& elements = *top.elements;
    const std::size_t at = level + open.size();
    // The run of leaves up to the next array, counted in one go.
    std::size_t next = top.next;
    while (next < elements.size() && !elements[next].is_array()) ++next;
    if (leaves != nullptr && next != top.next) {
      if (leaves->size() <= at) leaves->resize(at + 1, 0);
      (*leaves)[at] += next - top.next;
    }
    if (next == elements.size()) {
      open.pop_back();
      continue;
    }
    top.next = next + 1;
    enter(elements[next], at);
  }
}

}  // namespace

void MaxArraySize(const Json& value, std::size_t level, ArraySizeList& sizes) {
  MeasureLevels(value, level, sizes, nullptr);
}

ArrayShape MeasureArray(const Json& value) {
  ArrayShape shape;
  std::vector<uint64_t> leaves;
  MeasureLevels(value, 0, shape.sizes, &leaves);
  const std::size_t deepest = shape.sizes.size();
  for (std::size_t at = 0; at < leaves.size(); ++at) {
    if (at == deepest) {
      shape.deepestLeaves = leaves[at];
    } else if (leaves[at] != 0) {
      shape.leavesOnlyInDeepest = false;
    }
  }
  return shape;
}

}  // namespace zep
