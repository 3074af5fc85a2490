// Waves as text for the history and for tests.
#pragma once

#include <string>

#include "waves.h"

namespace zephost {

std::string ShapeText(const Wave& wave);  // "14x2", "0" for no points
// A header line and one line per element in storage order: "  [i0,i1] VALUE".
std::string DescribeWave(Wave& wave);
// The printwave text: the header line, then a table with one row per point (the index along the
// first dimension) and one column per combination of the other indices.
std::string WaveTable(Wave& wave);

}  // namespace zephost
