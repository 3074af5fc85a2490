#include "nearest_name.h"

#include <algorithm>

#include "text_util.h"

namespace zephost {

namespace {

size_t EditDistance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = up;
    }
  }
  return row[b.size()];
}

}  // namespace

std::string NearestName(const std::string& word, const std::vector<std::string>& names,
                        size_t slips) {
  std::string lower = ToLower(word), best;
  size_t bestDistance = 0;
  auto begins = [&lower](const std::string& name) { return ToLower(name).rfind(lower, 0) == 0; };
  for (const auto& name : names) {
    size_t d = EditDistance(lower, ToLower(name));
    // Of two names as near, the one the word begins: /WAV means /WAVE rather than /TWAV.
    if (best.empty() || d < bestDistance || (d == bestDistance && begins(name) && !begins(best))) {
      best = name;
      bestDistance = d;
    }
  }
  // A name with every letter changed is not a slip: /Q is not near /Z.
  if (!best.empty() && bestDistance <= std::max(slips, lower.size() / 4) &&
      bestDistance < lower.size())
    return best;
  std::string prefixed;
  for (const auto& name : names) {
    if (lower.size() < 3 || ToLower(name).rfind(lower, 0) != 0) continue;
    if (!prefixed.empty()) return "";
    prefixed = name;
  }
  return prefixed;
}

std::string DidYouMean(const std::string& word, const std::vector<std::string>& names,
                       size_t slips) {
  std::string near = NearestName(word, names, slips);
  return near.empty() ? "" : "; did you mean " + near + "?";
}

}  // namespace zephost
