// Moving a document into fresh memory. An arena keeps every block the document freed for the
// next one of its size; a document whose values change size over and over (texts that grow,
// then shrink) leaves blocks of every size it passed through, which no later change takes
// again. Once those idle blocks outgrow what the document holds, a copy of the document into
// a new arena holds only what is live, and the old arena is dropped whole: the copy costs
// what the document holds, which the changes that freed at least as much have paid for.
#pragma once

#include "json/json.h"
#include "json/memory/document_arena.h"

namespace zep {

// Copies `document` into a new arena, then makes that arena's memory `arena`'s and drops what
// `arena` held before: the document is equal to what it was, every block of it in fresh
// chunks. The move is an optimisation and allocates only for the copy: when memory runs out
// (or the document is deeper than any document may be) the partial copy is dropped with its
// arena, without a destructor that could allocate, and the document stays as it was, in the
// memory it had. Answers whether it moved.
// (The exception check cannot see that the library's null value allocates nothing.)
bool MoveIntoFreshMemory(Json& document,  // NOLINT(bugprone-exception-escape)
                         DocumentArena& arena) noexcept;

// Moves `document` into fresh memory when the idle bytes of `arena`, the memory it lives in,
// have outgrown what it holds (DocumentArena::IdleOutgrowsLive); answers whether it moved.
// For whoever holds the document alone, with no pointer into its values kept. Inline: most
// changes leave little idle, and the test is a few loads.
inline bool KeepNearLiveSize(Json& document,  // NOLINT(bugprone-exception-escape): as above
                             DocumentArena& arena) noexcept {
  return arena.IdleOutgrowsLive() && MoveIntoFreshMemory(document, arena);
}

}  // namespace zep
