// The name a user most likely meant: a misspelt command, flag or help topic gets the nearest
// of the names that exist, as "did you mean NAME?".
#pragma once

#include <string>
#include <vector>

namespace zephost {

// The nearest of `names` to `word` (letter case ignored): `slips` mistyped keys at most (more in
// a long name, a quarter of it), never every letter, or else the one name that `word` begins;
// empty when none is near.
std::string NearestName(const std::string& word, const std::vector<std::string>& names,
                        size_t slips = 2);

// "; did you mean NAME?" for the nearest name, or nothing.
std::string DidYouMean(const std::string& word, const std::vector<std::string>& names,
                       size_t slips = 2);

}  // namespace zephost
