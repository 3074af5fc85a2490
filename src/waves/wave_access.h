// Everything the module does with the host's waves: queries, element access, whole-wave
// contents and destination waves.
#pragma once

#include "waves/dest_wave.h"
#include "waves/numeric_wave_view.h"
#include "waves/wave_contents.h"
#include "waves/wave_elements.h"
#include "waves/wave_queries.h"
#include "waves/wave_types.h"
