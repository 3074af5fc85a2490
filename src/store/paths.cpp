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

// The library's own resolution, for the paths the walk below refuses: it builds the whole
// pointer first, so that a bad escape anywhere wins over a token that does not resolve, and
// raises with the library's text. Should it find an element after all, that element is the
// answer: the walk is only ever a shortcut to what the library finds.
template <typename Document>
Document& LibraryResolution(Document& document, std::string_view path) {
  JsonPointer pointer;
  try {
    pointer = PointerOf(NormalizePath(path));
  } catch (const Json::parse_error& e) {
    Raise(ERR_PARSE_FAILED, "Could not parse path. {}", e);
  }
  try {
    return document.at(pointer);
  } catch (const Json::exception& e) {
    Raise(ERR_CANNOT_CREATE_IN_PATH, "Invalid path: {}", e);
  }
}

// The index the strict rules read from an array token: "0", or a digit from 1 to 9 and
// more digits, below the array's size. Anything else is refused.
bool StrictIndex(std::string_view token, std::size_t size, std::size_t& index) {
  if (token.empty() || (token.size() > 1 && token.front() == '0')) return false;
  index = 0;
  for (const char c : token) {
    if (c < '0' || c > '9') return false;
    index = index * 10 + static_cast<std::size_t>(c - '0');
    // Once at the size it can only grow: stopping here also keeps it from overflowing.
    if (index >= size) return false;
  }
  return true;
}

// The value that one decoded token names in `element`, or null where the strict rules
// refuse it; for a document and for a document only read alike.
template <typename Document>
Document* ChildOf(Document& element, std::string_view token) {
  if (element.is_object()) {
    const auto member = element.find(token);
    return member == element.end() ? nullptr : &*member;
  }
  std::size_t index = 0;
  if (element.is_array() && StrictIndex(token, element.size(), index)) return &element[index];
  return nullptr;
}

// Walks the tokens of `path` from the root, without building a pointer: a token is decoded
// into a scratch string only when it holds an escape. Returns false at the first token the
// strict rules refuse, or at the first bad escape.
template <typename Document>
bool WalkPath(Document& document, std::string_view path, Document*& element, Document*& parent) {
  element = &document;
  parent = nullptr;
  if (path.empty()) return true;
  if (path.front() == '/') path.remove_prefix(1);
  std::string scratch;
  for (;;) {
    const std::size_t slash = path.find('/');
    std::string_view token = path.substr(0, slash);
    if (token.find('~') != std::string_view::npos) {
      if (!EscapesValid(token)) return false;
      scratch = DecodeToken<std::string>(token);
      token = scratch;
    }
    Document* child = ChildOf(*element, token);
    if (child == nullptr) return false;
    parent = element;
    element = child;
    if (slash == std::string_view::npos) return true;
    path.remove_prefix(slash + 1);
  }
}

}  // namespace

Json* StrictChild(Json& element, std::string_view token) { return ChildOf(element, token); }

ElementAndParent ParseAndCheckPathWithParent(Json& document, std::string_view path) {
  ElementAndParent found;
  if (WalkPath(document, path, found.element, found.parent)) return found;
  // A path the walk refuses is refused by the library too, which words the error.
  found.element = &LibraryResolution(document, path);
  found.parent = &LibraryResolution(document, SplitParentAndLast(path).parent);
  return found;
}

Json& ParseAndCheckPath(Json& document, std::string_view path) {
  return *ParseAndCheckPathWithParent(document, path).element;
}

const Json& ParseAndCheckPath(const Json& document, std::string_view path) {
  const Json* element = nullptr;
  const Json* parent = nullptr;
  if (WalkPath(document, path, element, parent)) return *element;
  return LibraryResolution(document, path);
}

std::string NormalizePath(std::string_view path) {
  std::string normalized;
  if (!path.empty() && path.front() != '/') {
    normalized.reserve(path.size() + 1);
    normalized.push_back('/');
  }
  normalized.append(path);
  return normalized;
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
