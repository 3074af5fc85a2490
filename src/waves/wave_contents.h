// Whole-wave contents: clearing a wave, and replacing every element of a text wave with
// one host request.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "abi/host_abi.h"

namespace zep {

// Numeric waves get zero in every data byte, text waves the empty string in every element.
// A null wave raises 970.
void ClearWave(WaveHandle wave);

// Every element of a text wave becomes empty, with one host request; a wave without
// elements is left alone. Failures: a refused dimension query raises the host's code with
// "Error getting wave dimensions.", a negative or oversized count or size 15, a contents
// handle that cannot be made 10012 "Error creating handle for text wave clear.", refused
// contents the host's code with "Error clearing text wave.".
void ClearTextWave(WaveHandle wave);

// Replaces all elements of a text wave, in order, with the strings (all their bytes, zero
// bytes included), with one host request. The wave must already have exactly as many
// elements. No strings: nothing is done. A null wave raises 970, an oversized total 15, a
// contents handle that cannot be made 1, refused contents the host's code.
void SetTextWaveFromList(WaveHandle wave, std::span<const std::string> strings);
// The same for strings that stay where they are until the call returns.
void SetTextWaveFromList(WaveHandle wave, std::span<const std::string_view> strings);

}  // namespace zep
