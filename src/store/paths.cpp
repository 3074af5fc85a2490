#include "store/paths.h"

#include <cstdint>

#include "abi/orvan_exception.h"
#include "common/text_conversions.h"

namespace zep {
namespace {

// Whether every "~" in the token begins "~0" or "~1".
bool EscapesValid(std::string_view token) {
  for (std::size_t pos = token.find('~'); pos != std::string_view::npos;
       pos = token.find('~', pos + 2)) {
    if (pos + 1 == token.size() || (token[pos + 1] != '0' && token[pos + 1] != '1')) return false;
  }
  return true;
}

// One pass over a token whose escapes are valid. Every "~" begins an escape, so decoding
// left to right gives what replacing all "~1" and then all "~0" gives ("~01" is "~1"), in
// time linear in the token: a path may be megabytes of escapes, decoded under the lock.
template <class Text>
Text DecodeToken(std::string_view token) {
  Text decoded;
  decoded.reserve(token.size());
  for (std::size_t i = 0; i < token.size(); ++i) {
    if (token[i] == '~') {
      decoded.push_back(token[++i] == '1' ? '/' : '~');
    } else {
      decoded.push_back(token[i]);
    }
  }
  return decoded;
}

// The library pointer of a path that begins with "/" (or is empty), built token by token
// rather than by the library's own constructor, whose decoding takes time quadratic in the
// number of escapes. A bad escape is left to the library, so that its error is its own.
JsonPointer PointerOf(std::string_view path) {
  JsonPointer pointer;
  if (path.empty()) return pointer;
  path.remove_prefix(1);
  for (;;) {
    const std::size_t slash = path.find('/');
    const std::string_view token = path.substr(0, slash);
    if (!EscapesValid(token)) {
      const JsonPointer library("/" + Json::string_t(token));  // raises the library's error
      Raise(ERR_PARSE_FAILED, "Could not parse path. {}", "bad escape");  // not reached
    }
    pointer.push_back(DecodeToken<Json::string_t>(token));
    if (slash == std::string_view::npos) return pointer;
    path.remove_prefix(slash + 1);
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
    pointer = PointerOf(NormalizePath(path));
  } catch (const Json::parse_error& e) {
    Raise(ERR_PARSE_FAILED, "Could not parse path. {}", e);
  }
  ResolveChecked(store.DocumentAt(slot), pointer);
  return pointer;
}

const Json& ResolveInDocument(const DocumentStore& store, std::size_t slot, std::string_view path) {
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
  if (!EscapesValid(token)) {
    Raise(ERR_PARSE_FAILED, "escape character '~' must be followed with '0' or '1'");
  }
  return DecodeToken<std::string>(token);
}

std::string EscapeToken(std::string_view key) {
  std::string escaped;
  escaped.reserve(key.size());
  for (const char c : key) {
    if (c == '~') {
      escaped.append("~0");
    } else if (c == '/') {
      escaped.append("~1");
    } else {
      escaped.push_back(c);
    }
  }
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
