#include "store/create_along_path.h"

#include <string>
#include <utility>
#include <vector>

#include "abi/orvan_exception.h"
#include "json/lifetime/take_apart.h"
#include "json/nesting_depth.h"
#include "store/paths.h"

namespace zep {
namespace {

// The first and last tokens of a path may end in a container of either kind; the tokens in
// between only ever lead to objects. The messages say so, and a scalar in the way is
// reported differently.
enum class Level { kFirst, kMiddle, kLast };

[[noreturn]] void RefuseEmptyArray(Level level, const std::string& token) {
  if (level == Level::kMiddle) {
    Raise(ERR_CANNOT_CREATE_IN_PATH,
          "JSON object of path element is an empty array. For implicit creation of an object "
          "only \"0\" is allowed. Aborted at \"{}\".",
          token);
  }
  Raise(ERR_CANNOT_CREATE_IN_PATH,
        "JSON object of path element is an empty array. For implicit creation of an object or "
        "array only \"0\" is allowed. Aborted at \"{}\".",
        token);
}

[[noreturn]] void RefuseScalar(Level level, const std::string& token) {
  if (level == Level::kMiddle) {
    Raise(ERR_CANNOT_CREATE_IN_PATH,
          "JSON object of path element is incompatible for adding a new object: {}", token);
  }
  Raise(ERR_INVALID_TYPE,
        "Element in JSON at path element \"{}\" is of a primitive type. No new object/array "
        "can be added.",
        token);
}

// Everything from token `first` on is missing: the value that token `first` will hold, built
// from the innermost container (of the requested kind) outwards, the levels in between as
// objects, so that it can be attached in one step. Levels built when memory runs out are
// taken apart, not left to the library's destructor, which would allocate.
Json BuildMissingLevels(const std::vector<std::string>& tokens, std::size_t first, JsonKind kind) {
  Json levels(kind);
  const TakenApartOnExit dropped(levels);
  for (std::size_t i = tokens.size() - 1; i > first; --i) {
    Json object(JsonKind::object);
    object.emplace(tokens[i], std::move(levels));
    levels = std::move(object);
  }
  // Moved out, so that on success the guard has nothing left to take apart.
  Json built(std::move(levels));
  return built;
}

}  // namespace

void CreateAlongPath(DocumentStore& store, std::size_t slot, std::string_view path, JsonKind kind) {
  Json* cursor = &store.DocumentAt(slot);
  if (path.empty()) {
    if (cursor->is_null()) *cursor = Json(kind);
    return;
  }

  // Every escape is decoded before anything is looked at, so a bad one changes nothing.
  const std::vector<std::string> tokens = SplitPath(path);
  const std::size_t count = tokens.size();

  // Walks the existing levels without changing anything. At the first level that is missing
  // the rest of the path is built apart and attached in one step; nothing after that can
  // fail, so a failure always leaves the document as it was.
  for (std::size_t i = 0; i < count; ++i) {
    const std::string& token = tokens[i];
    const bool isLast = i + 1 == count;
    const Level level = i == 0 ? Level::kFirst : (isLast ? Level::kLast : Level::kMiddle);

    if (cursor->is_object()) {
      const auto member = cursor->find(std::string_view(token));
      if (member != cursor->end()) {
        cursor = &*member;
        continue;
      }
    } else if (cursor->is_array()) {
      if (!cursor->empty()) {
        if (level == Level::kLast) {
          Raise(ERR_CANNOT_CREATE_IN_PATH,
                "Attempt to create an object/array in a non-empty target array.");
        }
        cursor = &(*cursor)[ArrayIndexOf(*cursor, token)];
        continue;
      }
      if (token != "0") RefuseEmptyArray(level, token);
    } else if (!cursor->is_null()) {
      RefuseScalar(level, token);
    }

    // Token i names nothing yet: it and every level below it are created now.
    RequireDepthWithinLimit(DepthOfContainerAt(count));
    Json missing = BuildMissingLevels(tokens, i, kind);
    const TakenApartOnExit dropped(missing);
    if (cursor->is_array()) {
      cursor->push_back(std::move(missing));
    } else if (cursor->is_object()) {
      cursor->emplace(token, std::move(missing));
    } else {
      Json object(JsonKind::object);
      object.emplace(token, std::move(missing));
      *cursor = std::move(object);
    }
    return;
  }
}

}  // namespace zep
