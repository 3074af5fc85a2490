// Where JSONZEP_AddValue puts its value, and putting it there. Resolution only looks: every
// change to the document, the removal of a value that /O replaces included, happens in
// PlaceValue, after the new value has been built and checked. So a call that fails at any
// check leaves the document exactly as it was.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "store/document_store.h"

namespace zep {

struct AddTarget {
  std::string path;        // jsonPath as given
  std::string parentPath;  // before the last "/", escapes kept
  std::string memberName;  // after the last "/", unescaped
  // Receives the value: the root for the empty path, else an array, object or null.
  Json* container = nullptr;
  // The element of the array `container` that the value replaces (/O only).
  std::optional<std::size_t> index;
  bool overwrite = false;
  // Path tokens from the root to where the value lands (one more than the path has when it
  // is appended to the array the path names).
  std::size_t landingDepth = 0;
};

// The root rule's refusal, shared by every value flag but /JOIN and /OBJ.
inline constexpr std::string_view kRootNotNullOrArray =
    "JSON topmost entity is not null or an array and /O was not specified.";

// Resolves `path` in the document of `slot`. Raises the path's errors, 10008 for an
// existing member without /O, 10011 for a member into an array without /O or into a
// scalar; with /O an array index must name an element. Changes nothing.
AddTarget ResolveAddTarget(DocumentStore& store, std::size_t slot, std::string_view path,
                           bool overwrite);

// The root the value meets: null when /O resets it.
bool RootActsAsNull(const AddTarget& target);

// The checks that placing a value of nesting depth `valueDepth` makes before it changes
// anything: the root rule (raising 10008 with `rootRefusal`) and the nesting limit.
void CheckPlacement(const AddTarget& target, std::size_t valueDepth,
                    std::string_view rootRefusal = kRootNotNullOrArray);

// Where a value lands as a new array element or object member (not as the root, not in
// place of an element). Non-finite /V values are stored there as text.
bool LandsAsNewElementOrMember(const AddTarget& target);

// Puts `value` at the target after CheckPlacement; with /O it replaces what is there.
void CommitValue(AddTarget& target, Json value);

// CheckPlacement, then CommitValue.
void PlaceValue(AddTarget& target, Json value, std::string_view rootRefusal = kRootNotNullOrArray);

// The same for a value whose nesting depth is at most `depthBound` (a joined document's, as its
// record keeps it): measured only when the bound would not fit below the target.
void PlaceValue(AddTarget& target, Json value, std::size_t depthBound,
                std::string_view rootRefusal);

}  // namespace zep
