// What a call raised, for asserting codes and exact messages in one comparison.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "abi/orvan_exception.h"

namespace zep::testing {

struct Raised {
  int32_t code = 0;
  std::string message;
  bool operator==(const Raised&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Raised& r) {
  return out << r.code << " \"" << r.message << "\"";
}

// What `f` raised; code 0 and "(nothing raised)" when it returned.
template <typename F>
Raised RaisedBy(F&& f) {
  try {
    f();
  } catch (const OrvanException& e) {
    return {e.Code(), e.what()};
  }
  return {0, "(nothing raised)"};
}

}  // namespace zep::testing
