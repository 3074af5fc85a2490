#include "json/lifetime/fresh_memory.h"

#include <array>
#include <cstddef>
#include <new>
#include <utility>

#include "json/lifetime/forget_value.h"
#include "json/memory/arena_allocator.h"

namespace zep {
namespace {

bool HasChildren(const Json& value) noexcept { return value.is_structured() && !value.empty(); }

// What `value` is copied as before its children are: the value itself when it has none (a
// scalar, a text, an empty container, which the library copies whole or not at all), else an
// empty container of its kind, with room for every element or member, so that the children
// placed in it later never move.
Json Shell(const Json& value) {
  if (!HasChildren(value)) return value;
  Json shell(value.type());
  if (const auto* array = value.get_ptr<const Json::array_t*>()) {
    shell.get_ref<Json::array_t&>().reserve(array->size());
  } else if (const auto* members = value.get_ptr<const Json::object_t*>()) {
    shell.get_ref<Json::object_t&>().reserve(members->size());
  }
  return shell;
}

// One container of the source whose children are being copied into its shell.
struct Frame {
  const Json* from;
  Json* to;
  std::size_t nextElement;
  Json::object_t::const_iterator nextMember;
};

Frame FrameOf(const Json& from, Json& to) {
  const auto* object = from.get_ptr<const Json::object_t*>();
  return {&from, &to, 0, object != nullptr ? object->begin() : Json::object_t::const_iterator{}};
}

// Copies `from` into `to` (null), allocating from the current arena, without recursion: every
// container is placed as a shell and filled after, so that a failed allocation leaves a tree
// whose every value is whole, to be forgotten with its arena. Raises std::bad_alloc; false
// when the source is deeper than any document may be.
bool CopyTree(const Json& from, Json& to) {
  to = Shell(from);
  if (!HasChildren(from)) return true;
  // One frame for each container on the path from the root down to the one being filled.
  std::array<Frame, kMaxNestingDepth + 1> frames;
  std::size_t depth = 0;
  frames[depth++] = FrameOf(from, to);
  while (depth > 0) {
    Frame& frame = frames[depth - 1];
    const Json* child = nullptr;
    Json* placed = nullptr;
    if (const auto* elements = frame.from->get_ptr<const Json::array_t*>()) {
      if (frame.nextElement == elements->size()) {
        --depth;
        continue;
      }
      child = &(*elements)[frame.nextElement];
      // Room for every element was made with the shell: nothing moves.
      placed = &frame.to->get_ref<Json::array_t&>().emplace_back(Shell(*child));
      ++frame.nextElement;
    } else {
      const auto& members = frame.from->get_ref<const Json::object_t&>();
      if (frame.nextMember == members.end()) {
        --depth;
        continue;
      }
      child = &frame.nextMember->second;
      // The source's order is the copy's: each member goes in at the end.
      auto& copied = frame.to->get_ref<Json::object_t&>();
      placed = &copied.emplace_hint(copied.end(), frame.nextMember->first, Shell(*child))->second;
      ++frame.nextMember;
    }
    if (HasChildren(*child)) {
      if (depth == frames.size()) return false;
      frames[depth++] = FrameOf(*child, *placed);
    }
  }
  return true;
}

}  // namespace

// The exception check cannot see that the library's null value and its move allocate nothing.
bool MoveIntoFreshMemory(Json& document,  // NOLINT(bugprone-exception-escape)
                         DocumentArena& arena) noexcept {
  DocumentArena fresh;
  // One chunk for what the document holds, so that the copy is a few heap blocks.
  if (!fresh.StartInHeapChunk(arena.LiveBytes())) return false;
  Json copy(nullptr);
  bool copied = false;
  {
    const ArenaScope scope(&fresh);
    try {
      copied = CopyTree(document, copy);
    } catch (...) {
      // Only memory runs out here: the copy reads the document and allocates, nothing else.
      copied = false;
    }
  }
  if (!copied) {
    // The partial copy goes with the fresh arena as it ends, without a walk.
    ForgetValue(copy);
    return false;
  }
  // The old tree goes with the old memory, without a walk, and the copy takes its place.
  ForgetValue(document);
  arena.TakeMemoryOf(fresh);
  document = std::move(copy);
  return true;
}

}  // namespace zep
