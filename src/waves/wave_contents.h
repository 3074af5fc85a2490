// Whole-wave contents: replacing every element of a text wave with one host request.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "abi/host_abi.h"

namespace zep {

// Replaces all elements of a text wave, in order, with the strings (all their bytes, zero
// bytes included), with one host request. The wave must already have exactly as many
// elements. No strings: nothing is done. A null wave raises 970, an oversized total 15, a
// contents handle that cannot be made 1, refused contents the host's code.
void SetTextWaveFromList(WaveHandle wave, std::span<const std::string> strings);
// The same for strings that stay where they are until the call returns.
void SetTextWaveFromList(WaveHandle wave, std::span<const std::string_view> strings);

}  // namespace zep
