# Dependencies of the cross build for 64-bit Windows (see mingw-w64-x86_64.cmake).

# The cross compiler does not search /usr/include, and adding all of it breaks the build with
# the build machine's own system headers. A folder holding only the header-only libraries
# gives it exactly what it needs.
set(ZEP_CROSS_INCLUDE ${CMAKE_BINARY_DIR}/cross-include)
file(MAKE_DIRECTORY ${ZEP_CROSS_INCLUDE})
foreach(dir nlohmann fmt fast_float)
  if(NOT EXISTS /usr/include/${dir})
    message(FATAL_ERROR "/usr/include/${dir} is missing: run scripts/setup-deps")
  endif()
  if(NOT EXISTS ${ZEP_CROSS_INCLUDE}/${dir})
    file(CREATE_LINK /usr/include/${dir} ${ZEP_CROSS_INCLUDE}/${dir} SYMBOLIC)
  endif()
endforeach()

add_library(nlohmann_json_cross INTERFACE)
target_include_directories(nlohmann_json_cross SYSTEM INTERFACE ${ZEP_CROSS_INCLUDE})
add_library(nlohmann_json::nlohmann_json ALIAS nlohmann_json_cross)

# {fmt} is used header-only: there is no cross-built library of it.
add_library(fmt_cross INTERFACE)
target_include_directories(fmt_cross SYSTEM INTERFACE ${ZEP_CROSS_INCLUDE})
target_compile_definitions(fmt_cross INTERFACE FMT_HEADER_ONLY=1)
add_library(fmt::fmt-header-only ALIAS fmt_cross)
add_library(fmt::fmt ALIAS fmt_cross)

# The module imports the host functions from the host executable by name: an import library
# made from a list of them, naming Orvan64.exe as the file that exports them.
set(ZEP_HOST_IMPORTS_DEF ${CMAKE_SOURCE_DIR}/src/entry/resources/orvan64_imports.def)
set(ZEP_HOST_IMPORTS_LIB ${CMAKE_BINARY_DIR}/lib/liborvan64_imports.a)
find_program(ZEP_DLLTOOL NAMES ${CMAKE_DLLTOOL} x86_64-w64-mingw32-dlltool REQUIRED)
add_custom_command(OUTPUT ${ZEP_HOST_IMPORTS_LIB}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/lib
  COMMAND ${ZEP_DLLTOOL} -d ${ZEP_HOST_IMPORTS_DEF} -l ${ZEP_HOST_IMPORTS_LIB}
  DEPENDS ${ZEP_HOST_IMPORTS_DEF}
  COMMENT "Import library of the host executable Orvan64.exe")
add_custom_target(orvan64_imports_lib DEPENDS ${ZEP_HOST_IMPORTS_LIB})
add_library(orvan64_imports INTERFACE)
add_dependencies(orvan64_imports orvan64_imports_lib)
target_link_libraries(orvan64_imports INTERFACE ${ZEP_HOST_IMPORTS_LIB})
add_library(zep::host_imports ALIAS orvan64_imports)

# The resource script of the module, made from the one resource table.
include(${CMAKE_CURRENT_LIST_DIR}/ZepResources.cmake)
set(ZEP_RESOURCE_SCRIPT ${CMAKE_BINARY_DIR}/generated/json_zep.rc)
zep_write_resource_script(${ZEP_RESOURCE_SCRIPT})

# Programs built here run under Wine: tests, test discovery and anything CMake runs.
set(ZEP_WINE_PREFIX ${CMAKE_BINARY_DIR}/wineprefix)
set(CMAKE_CROSSCOMPILING_EMULATOR
  ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh --prefix ${ZEP_WINE_PREFIX} --)

# GoogleTest is built from its sources with the cross compiler.
if(ZEP_BUILD_TESTS)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
endif()
