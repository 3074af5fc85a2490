#include "store/paths.h"

#include <cstdint>

#include "abi/orvan_exception.h"
#include "bridge/outputs.h"
#include "common/text_conversions.h"

namespace zep {
namespace {

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t pos = text.find(from); pos != std::string::npos;
       pos = text.find(from, pos + to.size())) {
    text.replace(pos, from.size(), to);
  }
}

// Resolves a pointer with the library's strict read-only rules, turning its errors into
// ours. The pointer comes from ParseAndCheckPath, so this only fails there.
const Json& ResolveChecked(const Json& document, const JsonPointer& pointer) {
  try {
    return document.at(pointer);
  } catch (const Json::exception& e) {
    Raise(ERR_CANNOT_CREATE_IN_PATH, "Invalid path: {}", e);
  }
}

}  // namespace

std::string NormalizePath(std::string_view path) {
  std::string normalized;
  if (!path.empty() && path.front() != '/') {
    normalized.reserve(path.size() + 1);
    normalized.push_back('/');
  }
  normalized.append(path);
  return normalized;
}

JsonPointer ParseAndCheckPath(const DocumentStore& store, std::size_t slot, std::string_view path) {
  JsonPointer pointer;
  try {
    pointer = JsonPointer(NormalizePath(path));
  } catch (const Json::parse_error& e) {
    Raise(ERR_PARSE_FAILED, "Could not parse path. {}", e);
  }
  ResolveChecked(store.DocumentAt(slot), pointer);
  return pointer;
}

void RequirePathHandle(Handle pathHandle) {
  if (pathHandle == nullptr) {
    Raise(host_error::kNullString, "string parameter for path is null.");
  }
}

std::string PathText(Handle pathHandle) {
  RequirePathHandle(pathHandle);
  return HandleToString(pathHandle);
}

const Json& ResolvePath(const DocumentStore& store, double jsonId, Handle pathHandle) {
  const std::string path = PathText(pathHandle);
  const std::size_t slot = store.FindDocument(jsonId);
  const JsonPointer pointer = ParseAndCheckPath(store, slot, path);
  return ResolveChecked(store.DocumentAt(slot), pointer);
}

ParentAndLast SplitParentAndLast(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {std::string(), UnescapeToken(path)};
  return {std::string(path.substr(0, slash)), UnescapeToken(path.substr(slash + 1))};
}

std::vector<std::string> SplitPath(std::string_view path) {
  std::vector<std::string> tokens;
  if (path.empty()) return tokens;
  if (path.front() == '/') path.remove_prefix(1);
  for (;;) {
    const std::size_t slash = path.find('/');
    tokens.push_back(UnescapeToken(path.substr(0, slash)));
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return tokens;
}

std::string UnescapeToken(std::string_view token) {
  for (std::size_t pos = token.find('~'); pos != std::string_view::npos;
       pos = token.find('~', pos + 1)) {
    if (pos + 1 == token.size() || (token[pos + 1] != '0' && token[pos + 1] != '1')) {
      Raise(ERR_PARSE_FAILED, "escape character '~' must be followed with '0' or '1'");
    }
  }
  // "~1" first: decoding "~0" first would turn "~01" into a separator.
  std::string unescaped(token);
  ReplaceAll(unescaped, "~1", "/");
  ReplaceAll(unescaped, "~0", "~");
  return unescaped;
}

std::string EscapeToken(std::string_view key) {
  std::string escaped(key);
  ReplaceAll(escaped, "~", "~0");
  ReplaceAll(escaped, "/", "~1");
  return escaped;
}

std::size_t ArrayIndexOf(const Json& element, const std::string& token) {
  if (!element.is_array()) {
    Raise(ERR_CANNOT_CREATE_IN_PATH, "Expected array as parent to index {}", token);
  }
  if (token.find_first_not_of("0123456789") != std::string::npos) {
    Raise(ERR_CANNOT_CREATE_IN_PATH, "Expected array index, found string containing non-digits {}",
          token);
  }
  uint64_t index = 0;
  try {
    index = TextToUInt64(token, {});
  } catch (const OrvanException& e) {
    // The message is composed only when the token is refused, not on every index.
    Raise(e.Code(), "Expected array index, found {}", token);
  }
  if (index >= element.size()) {
    Raise(ERR_CANNOT_CREATE_IN_PATH, "Array index in path out of range: {}", index);
  }
  return static_cast<std::size_t>(index);
}

}  // namespace zep
