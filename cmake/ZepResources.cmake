# Makes, from the module's resource table (src/entry/resources/module_resources.cmake), the
# files the builds compile:
#   zep_write_resource_script(OUT)  the resource script for windres (Windows DLL)
#   zep_write_resource_section(OUT) a C++ source placing the error-text bytes in the section
#                                   ".zep_rsrc" of the native module, with no symbol exported
#   zep_write_module_constants(OUT) a C++ header with the registration order and the lowest
#                                   host version, for the module's code and its tests
# All are written at configure time and only rewritten when their text changes.
include_guard(GLOBAL)

set(ZEP_RESOURCE_TABLE ${CMAKE_SOURCE_DIR}/src/entry/resources/module_resources.cmake)
include(${ZEP_RESOURCE_TABLE})
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${ZEP_RESOURCE_TABLE} ${ZEP_MANIFEST_FILE})

list(LENGTH ZEP_ERROR_TEXTS zep_text_count)
if(NOT zep_text_count EQUAL 12)
  message(FATAL_ERROR "module_resources.cmake: ${zep_text_count} error texts, 12 expected")
endif()

# Both outputs embed the texts in double quotes without escapes, so refuse anything that
# would need one.
function(zep_check_plain_text text)
  if(text MATCHES "[\"\\\\]" OR NOT text MATCHES "^[ -~]*$")
    message(FATAL_ERROR "module_resources.cmake: text needs escaping: ${text}")
  endif()
endfunction()

function(zep_write_if_changed path content)
  if(EXISTS ${path})
    file(READ ${path} old)
    if(old STREQUAL content)
      return()
    endif()
  endif()
  file(WRITE ${path} "${content}")
endfunction()

function(zep_write_resource_script out)
  string(REPLACE ";" "," file_version "${ZEP_FILE_VERSION}")
  string(REPLACE ";" "," product_version "${ZEP_PRODUCT_VERSION}")
  math(EXPR primary "${ZEP_RESOURCE_LANGUAGE} & 0x3ff")
  math(EXPR sub "${ZEP_RESOURCE_LANGUAGE} >> 10")
  set(rc "// Made by the build from src/entry/resources/module_resources.cmake; do not edit.\n")
  string(APPEND rc "LANGUAGE ${primary}, ${sub}\n\n")

  # windres: a quoted string gives its bytes with no terminator, a bare number one 16-bit
  # little-endian word, and nothing is padded between items.
  string(APPEND rc "${ZEP_RESOURCE_ID} \"STR#\"\n{\n")
  foreach(text IN LISTS ZEP_ERROR_TEXTS)
    zep_check_plain_text("${text}")
    string(APPEND rc "  \"${text}\\0\",\n")
  endforeach()
  string(APPEND rc "  \"\\0\\0\"\n}\n\n")

  string(APPEND rc "${ZEP_RESOURCE_ID} \"ZEPC\"\n{\n")
  foreach(name IN LISTS ZEP_OPERATION_NAMES)
    zep_check_plain_text("${name}")
    string(APPEND rc "  \"${name}\\0\", ${ZEP_OPERATION_WORD},\n")
  endforeach()
  string(APPEND rc "  \"\\0\"\n}\n\n")

  string(APPEND rc "${ZEP_RESOURCE_ID} \"ZEPF\"\n{\n  \"\\0\\0\"\n}\n\n")

  string(REPLACE ";" ", " info_words "${ZEP_INFO_WORDS}")
  string(APPEND rc "${ZEP_RESOURCE_ID} \"ZEPI\"\n{\n  ${info_words}\n}\n\n")

  # Fixed part: no flags, a DLL (type 2) for 32-bit Windows on NT (0x40004).
  string(APPEND rc "1 VERSIONINFO\n"
    "FILEVERSION ${file_version}\n"
    "PRODUCTVERSION ${product_version}\n"
    "FILEFLAGSMASK 0x3f\n"
    "FILEFLAGS 0x0\n"
    "FILEOS 0x40004\n"
    "FILETYPE 0x2\n"
    "FILESUBTYPE 0x0\n"
    "{\n"
    "  BLOCK \"StringFileInfo\"\n  {\n    BLOCK \"${ZEP_VERSION_BLOCK}\"\n    {\n")
  foreach(key IN LISTS ZEP_VERSION_KEYS)
    zep_check_plain_text("${ZEP_VERSION_${key}}")
    string(APPEND rc "      VALUE \"${key}\", \"${ZEP_VERSION_${key}}\"\n")
  endforeach()
  string(REPLACE ";" ", " translation "${ZEP_VERSION_TRANSLATION}")
  string(APPEND rc "    }\n  }\n"
    "  BLOCK \"VarFileInfo\"\n  {\n    VALUE \"Translation\", ${translation}\n  }\n}\n\n")

  string(APPEND rc "2 24 \"${ZEP_MANIFEST_FILE}\"\n")
  zep_write_if_changed(${out} "${rc}")
endfunction()

function(zep_write_resource_section out)
  set(cpp "// Made by the build from src/entry/resources/module_resources.cmake; do not edit.\n")
  string(APPEND cpp
    "// The error-text resource of the Windows build, carried by the native module file in a\n"
    "// section of its own: a host reads it from the file, as a Windows host reads the\n"
    "// resource. Written in assembler, so that there is no symbol to export and no compiler\n"
    "// instrumentation (sanitizer red zones) can add bytes.\n"
    "asm(\".pushsection .zep_rsrc, \\\"a\\\"\\n\"\n")
  foreach(text IN LISTS ZEP_ERROR_TEXTS)
    zep_check_plain_text("${text}")
    string(APPEND cpp "    \".asciz \\\"${text}\\\"\\n\"\n")
  endforeach()
  # The two zero bytes that close the list.
  string(APPEND cpp "    \".byte 0, 0\\n\"\n    \".popsection\\n\");\n")
  zep_write_if_changed(${out} "${cpp}")
endfunction()

# The operation table and ZEPMain read the registration order and the lowest host version
# from here, so that the code cannot drift from what the resources tell the host.
function(zep_write_module_constants out)
  list(LENGTH ZEP_OPERATION_NAMES count)
  set(h "// Made by the build from src/entry/resources/module_resources.cmake; do not edit.\n")
  string(APPEND h "#pragma once\n\n#include <array>\n#include <cstdint>\n#include <string_view>\n\n"
    "namespace zep {\n\n"
    "// The operations in the order ZEPMain registers them (the operation-name resource).\n"
    "inline constexpr std::array<std::string_view, ${count}> kOperationNames{{\n")
  foreach(name IN LISTS ZEP_OPERATION_NAMES)
    zep_check_plain_text("${name}")
    string(APPEND h "    \"${name}\",\n")
  endforeach()
  string(APPEND h "}};\n\n"
    "// The lowest host version (times 100) that ZEPMain accepts (the module-information\n"
    "// resource and the text of ERR_OLD_HOST say the same).\n"
    "inline constexpr int32_t kLowestHostVersion = ${ZEP_LOWEST_HOST_VERSION};\n\n"
    "}  // namespace zep\n")
  zep_write_if_changed(${out} "${h}")
endfunction()
