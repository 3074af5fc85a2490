# The help file beside the module, JSON-64.help: one line "NAME<TAB>description" per operation,
# the description being the first sentence of the operation's page in docs/operations/, then one
# line "NAME /FLAG<TAB>text" or "NAME param<TAB>text" per row of the page's table under
# "## Flags and parameters", so that zephost's `help` and the reference say the same thing.
#   include(cmake/OperationHelp.cmake)           adds the target that writes it
#   cmake -DPAGES=... -DOUT=... -P OperationHelp.cmake   writes it (run by that target)
if(CMAKE_SCRIPT_MODE_FILE)
  set(help "")
  file(GLOB pages ${PAGES}/*.md)
  list(SORT pages)
  # Markdown of a table cell or sentence as plain text: links by their words, no backticks.
  macro(plain_text var)
    string(REGEX REPLACE " \\(\\[[^]]*\\]\\([^)]*\\)\\)" "" ${var} "${${var}}")
    string(REGEX REPLACE "\\[([^]]*)\\]\\([^)]*\\)" "\\1" ${var} "${${var}}")
    string(REPLACE "`" "" ${var} "${${var}}")
  endmacro()
  foreach(page ${pages})
    get_filename_component(name ${page} NAME_WE)
    file(READ ${page} text)
    set(items "")
    string(FIND "${text}" "\n## Flags and parameters\n" at)
    if(at GREATER -1)
      string(SUBSTRING "${text}" ${at} -1 section)
      string(REGEX REPLACE "^\n## Flags and parameters\n" "" section "${section}")
      string(REGEX REPLACE "\n## .*" "" section "${section}")
      # Cells may hold ';', which would split the list of rows.
      string(REPLACE ";" "<semicolon>" section "${section}")
      string(REPLACE "\n" ";" rows "${section}")
      foreach(row ${rows})
        if(row MATCHES "^\\| `(/?[A-Za-z0-9_]+)[^`]*` \\| (.*) \\|$")
          set(item "${CMAKE_MATCH_1}")
          set(what "${CMAKE_MATCH_2}")
          plain_text(what)
          string(REPLACE "<semicolon>" ";" what "${what}")
          string(APPEND items "${name} ${item}\t${what}\n")
        endif()
      endforeach()
    endif()
    # The first paragraph after the syntax block.
    string(REGEX REPLACE "^[^`]*```[^`]*```[ \n]*" "" text "${text}")
    string(REGEX REPLACE "\n\n.*" "" text "${text}")
    string(REPLACE "\n" " " text "${text}")
    string(REGEX REPLACE "\\. .*" "." text "${text}")
    string(REGEX REPLACE ":$" "." text "${text}")
    plain_text(text)
    string(APPEND help "${name}\t${text}\n${items}")
  endforeach()
  file(WRITE ${OUT}.new "${help}")
  file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
  file(REMOVE ${OUT}.new)
  return()
endif()

file(GLOB ZEP_OPERATION_PAGES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/operations/*.md)
set(ZEP_HELP_FILE ${CMAKE_BINARY_DIR}/bin/JSON-64.help)
add_custom_command(OUTPUT ${ZEP_HELP_FILE}
  COMMAND ${CMAKE_COMMAND} -DPAGES=${PROJECT_SOURCE_DIR}/docs/operations -DOUT=${ZEP_HELP_FILE}
          -P ${CMAKE_CURRENT_LIST_FILE}
  DEPENDS ${ZEP_OPERATION_PAGES} ${CMAKE_CURRENT_LIST_FILE}
  COMMENT "Writing the operations' help file")
add_custom_target(operation_help ALL DEPENDS ${ZEP_HELP_FILE})
