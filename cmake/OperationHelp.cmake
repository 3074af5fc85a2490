# The help file beside the module, JSON-64.help: one line "NAME<TAB>description" per operation,
# the description being the first sentence of the operation's page in docs/operations/, so that
# zephost's `help` and the reference say the same thing.
#   include(cmake/OperationHelp.cmake)           adds the target that writes it
#   cmake -DPAGES=... -DOUT=... -P OperationHelp.cmake   writes it (run by that target)
if(CMAKE_SCRIPT_MODE_FILE)
  set(help "")
  file(GLOB pages ${PAGES}/*.md)
  list(SORT pages)
  foreach(page ${pages})
    get_filename_component(name ${page} NAME_WE)
    file(READ ${page} text)
    # The first paragraph after the syntax block.
    string(REGEX REPLACE "^[^`]*```[^`]*```[ \n]*" "" text "${text}")
    string(REGEX REPLACE "\n\n.*" "" text "${text}")
    string(REPLACE "\n" " " text "${text}")
    string(REGEX REPLACE "\\. .*" "." text "${text}")
    string(REGEX REPLACE " \\(\\[[^]]*\\]\\([^)]*\\)\\)" "" text "${text}")
    string(REGEX REPLACE "\\[([^]]*)\\]\\([^)]*\\)" "\\1" text "${text}")
    string(REGEX REPLACE ":$" "." text "${text}")
    string(REPLACE "`" "" text "${text}")
    string(APPEND help "${name}\t${text}\n")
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
