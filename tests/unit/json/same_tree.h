// Whether two documents are the same to the last bit: the library's own equality calls 1
// and 1.0 equal and 0.0 and -0.0 too, which would hide exactly the differences in number
// kinds and signs that a parser can get wrong. Walks without recursion, so any depth works.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "json/json.h"

namespace zeptest {

// "" when `a` and `b` are identical (kinds, double bits, strings, members in order), else
// a description of the first difference found.
inline std::string TreeDifference(const zep::Json& a, const zep::Json& b) {
  std::vector<std::pair<const zep::Json*, const zep::Json*>> pending{{&a, &b}};
  while (!pending.empty()) {
    const auto [x, y] = pending.back();
    pending.pop_back();
    if (x->type() != y->type()) {
      return std::string("kinds ") + x->type_name() + " and " + y->type_name() + " (" +
             std::string(x->dump()) + " / " + std::string(y->dump()) + ")";
    }
    switch (x->type()) {
      case zep::JsonKind::number_float: {
        const double dx = x->get<double>();
        const double dy = y->get<double>();
        if (std::bit_cast<uint64_t>(dx) != std::bit_cast<uint64_t>(dy))
          return "doubles " + std::string(x->dump()) + " / " + std::string(y->dump());
        break;
      }
      case zep::JsonKind::number_integer:
      case zep::JsonKind::number_unsigned:
      case zep::JsonKind::boolean:
      case zep::JsonKind::string:
        if (*x != *y) return "values " + std::string(x->dump()) + " / " + std::string(y->dump());
        break;
      case zep::JsonKind::array:
        if (x->size() != y->size()) return "array sizes differ";
        for (std::size_t i = 0; i < x->size(); ++i) pending.emplace_back(&(*x)[i], &(*y)[i]);
        break;
      case zep::JsonKind::object: {
        if (x->size() != y->size()) return "object sizes differ";
        auto ix = x->items().begin();
        auto iy = y->items().begin();
        for (; ix != x->items().end(); ++ix, ++iy) {
          if (ix.key() != iy.key())
            return "keys \"" + std::string(ix.key()) + "\" / \"" + std::string(iy.key()) + "\"";
          pending.emplace_back(&ix.value(), &iy.value());
        }
        break;
      }
      default:
        break;
    }
  }
  return "";
}

}  // namespace zeptest
