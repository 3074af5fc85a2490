# The JSON and formatting libraries are header-only and large: without a precompiled header
# most of every file's compile time goes to parsing them again. Each target that uses them
# parses them once. The tidy preset turns this off, so that a file that forgets an include
# of its own still fails there.
option(ZEP_PRECOMPILED_HEADERS "Precompile the JSON, formatting and standard headers per target" ON)

set(ZEP_STANDARD_HEADERS
  <algorithm> <array> <cmath> <cstddef> <cstdint> <cstring> <functional> <limits> <map>
  <memory> <optional> <stdexcept> <string> <string_view> <utility> <vector>)

# The module's own objects: the libraries it is built on and the standard headers.
function(zep_precompile_module_headers target)
  if(ZEP_PRECOMPILED_HEADERS)
    target_precompile_headers(${target} PRIVATE <nlohmann/json.hpp> <fmt/format.h>
                              ${ZEP_STANDARD_HEADERS})
  endif()
endfunction()

# A test executable: the module's headers and GoogleTest.
function(zep_precompile_test_headers target)
  if(ZEP_PRECOMPILED_HEADERS)
    target_precompile_headers(${target} PRIVATE <gtest/gtest.h> <nlohmann/json.hpp>
                              <fmt/format.h> ${ZEP_STANDARD_HEADERS})
    # With the standard headers precompiled, GCC 12 at -O2 reports its known false positives
    # of std::string concatenation (out-of-bounds copies, overflowing writes) inside them, as
    # it does -Wrestrict everywhere (see zep_warnings); the tests build text that way.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-array-bounds -Wno-stringop-overflow)
    endif()
  endif()
endfunction()
