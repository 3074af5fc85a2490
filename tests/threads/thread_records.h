// Parameters of runtime records as the host fills them, for tests that call the module's
// runners directly from threads of their own.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>

#include "abi/host_abi.h"
#include "abi/records.h"

namespace zepthreads {

inline Handle TextHandle(const std::string& text) {
  Handle h = NewHandle(static_cast<int64_t>(text.size()));
  if (h != nullptr && !text.empty()) std::memcpy(*h, text.data(), text.size());
  return h;
}

// A string parameter for one call: made before, disposed after, as the host does.
struct Text {
  explicit Text(const std::string& s) : handle(TextHandle(s)) {}
  ~Text() { DisposeHandle(handle); }
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;
  Handle handle;
};

inline zep::StringParam String(const Text& t) { return {1, t.handle, 0}; }

// A destination wave in the root folder; reference 0: the host expects no request 209.
inline zep::DestParam Destination(const std::string& name) {
  zep::DestParam d{};
  d.given = 1;
  std::snprintf(d.value.name, sizeof d.value.name, "%s", name.c_str());
  return d;
}

}  // namespace zepthreads
