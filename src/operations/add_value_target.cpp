#include "operations/add_value_target.h"

#include <algorithm>
#include <utility>

#include "abi/orvan_exception.h"
#include "json/lifetime/take_apart.h"
#include "json/nesting_depth.h"
#include "store/paths.h"

namespace zep {
namespace {

// The tokens of a non-empty path: one per "/", and one more when the leading "/" is left out.
std::size_t TokenCount(std::string_view path) {
  const auto slashes = static_cast<std::size_t>(std::count(path.begin(), path.end(), '/'));
  return path.front() == '/' ? slashes : slashes + 1;
}

}  // namespace

AddTarget ResolveAddTarget(DocumentStore& store, std::size_t slot, std::string_view path,
                           bool overwrite) {
  AddTarget target;
  target.path = std::string(path);
  target.overwrite = overwrite;
  Json& root = store.DocumentAt(slot);
  if (path.empty()) {
    target.container = &root;
    target.landingDepth = overwrite || !root.is_array() ? 0 : 1;
    return target;
  }

  ParentAndLast split = SplitParentAndLast(path);
  target.parentPath = std::move(split.parent);
  target.memberName = std::move(split.last);
  const std::size_t tokens = TokenCount(path);

  // The parent must resolve whatever the path names; the path itself may name nothing yet.
  Json& parent = ParseAndCheckPath(root, target.parentPath);
  // A path naming an array adds to that array, unless /O replaces the array itself.
  if (Json* named = StrictChild(parent, target.memberName); named != nullptr && named->is_array()) {
    if (!overwrite) {
      target.container = named;
      target.landingDepth = tokens + 1;
      return target;
    }
  }

  target.container = &parent;
  target.landingDepth = tokens;
  switch (parent.type()) {
    case JsonKind::object:
      if (!overwrite && parent.contains(std::string_view(target.memberName))) {
        Raise(ERR_MEMBER_EXISTS, "JSON member object already exists: {}", target.memberName);
      }
      break;
    case JsonKind::null:
      break;
    case JsonKind::array:
      if (!overwrite) {
        Raise(ERR_INVALID_TYPE, "Can not add member {} to array at {}.", target.memberName,
              target.parentPath);
      }
      target.index = ArrayIndexOf(parent, target.memberName);
      break;
    default:
      Raise(ERR_INVALID_TYPE, "Can not add member {} to json object of type {} at {}.",
            target.memberName, parent.type_name(), target.parentPath);
  }
  return target;
}

bool RootActsAsNull(const AddTarget& target) {
  return target.overwrite || target.container->is_null();
}

void CheckPlacement(const AddTarget& target, std::size_t valueDepth, std::string_view rootRefusal) {
  if (target.path.empty() && !RootActsAsNull(target) && !target.container->is_array()) {
    throw OrvanException(ERR_MEMBER_EXISTS, std::string(rootRefusal));
  }
  // The container that receives the value sits as deep as the value lands (a null parent
  // becomes an object there); the value's own containers go deeper still.
  RequireDepthWithinLimit(target.landingDepth);
  if (target.landingDepth + valueDepth > kMaxNestingDepth) {
    Raise(ERR_CANNOT_CREATE_IN_PATH,
          "Value is too deep: with it the document would nest more than {} levels.",
          kMaxNestingDepth);
  }
}

bool LandsAsNewElementOrMember(const AddTarget& target) {
  return !target.path.empty() && !target.index.has_value();
}

// Every value the document lets go of is taken apart first (json/lifetime/take_apart.h): the
// library would allocate to destroy it, inside a destructor that may not fail.
void CommitValue(AddTarget& target, Json value) {
  const TakenApartOnExit dropped(value);
  Json& container = *target.container;
  if (target.path.empty()) {
    if (RootActsAsNull(target)) {
      ReplaceValue(container, std::move(value));
    } else {
      container.push_back(std::move(value));
    }
  } else if (target.index) {
    ReplaceValue(container[*target.index], std::move(value));
  } else if (container.is_array()) {
    container.push_back(std::move(value));
  } else if (container.is_null()) {
    // A null container becomes an object with that one member, built apart so that a failure
    // leaves the null as it was. The member is made before the value moves: the assignment's
    // right side is evaluated first, and a value moved into it while the member cannot be made
    // would be left to the library's destructor, which allocates.
    Json object(JsonKind::object);
    Json& member = object[std::string_view(target.memberName)];
    member = std::move(value);
    ReplaceValue(container, std::move(object));
  } else {
    // Under /O this replaces the member of that name.
    ReplaceValue(container[std::string_view(target.memberName)], std::move(value));
  }
}

void PlaceValue(AddTarget& target, Json value, std::string_view rootRefusal) {
  const TakenApartOnExit dropped(value);
  CheckPlacement(target, NestingDepth(value), rootRefusal);
  CommitValue(target, std::move(value));
}

void PlaceValue(AddTarget& target, Json value, std::size_t depthBound,
                std::string_view rootRefusal) {
  const TakenApartOnExit dropped(value);
  // A bound that fits says all the check needs; measuring walks every value of the copy.
  const bool fits = target.landingDepth + depthBound <= kMaxNestingDepth;
  CheckPlacement(target, fits ? depthBound : NestingDepth(value), rootRefusal);
  CommitValue(target, std::move(value));
}

}  // namespace zep
