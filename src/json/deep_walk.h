// The library's serialiser and deep copy recurse once per nesting level. A host may run
// procedures on threads with small stacks, and sanitizer builds need several times the stack
// of a release build per level, so walks of deep documents run on a thread of their own
// with a stack that holds the deepest document the module accepts, whatever the build.
#pragma once

#include <cstddef>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

#include "common/stack_runner.h"
#include "json/json.h"

namespace zep {

// Walks of documents no deeper than this run directly on the caller's stack; deeper ones run
// on a stack of their own. It leaves room in every build, sanitizers included.
inline constexpr std::size_t kDirectWalkDepth = 128;

inline constexpr std::size_t kDeepWalkStackBytes = std::size_t{64} << 20;

// Returns walk(), run on the caller's stack when the document's nesting depth bound is at
// most kDirectWalkDepth, else on a stack of its own. Exceptions reach the caller unchanged.
template <typename Walk>
auto WalkDocument(std::size_t depthBound, Walk&& walk) -> std::invoke_result_t<Walk&> {
  if (depthBound <= kDirectWalkDepth) return walk();

  using Result = std::invoke_result_t<Walk&>;
  // The walk allocates where the caller would: in the caller's current arena.
  struct Context {
    Walk* walk;
    DocumentArena* arena;
    std::optional<Result> result;
    std::exception_ptr error;
  } context{&walk, CurrentArena(), std::nullopt, nullptr};
  RunOnOwnStack(
      [](void* raw) {
        auto* c = static_cast<Context*>(raw);
        const ArenaScope scope(c->arena);
        try {
          c->result.emplace((*c->walk)());
        } catch (...) {
          c->error = std::current_exception();
        }
      },
      &context, kDeepWalkStackBytes);
  if (context.error) std::rethrow_exception(context.error);
  return std::move(*context.result);
}

}  // namespace zep
