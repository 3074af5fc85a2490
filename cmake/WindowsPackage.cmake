# The download for Windows users: one ZIP holding the module, the licence, an install note and
# the operations' reference pages, made from the module this build tree holds (the one its
# tests ran on), so that what is handed out is what was tested.
#   cmake --build --preset windows --target package   leaves build/windows/JSON-64-V-win64.zip
# Included by src/CMakeLists.txt, after the module's target and its resource table.
set(ZEP_PACKAGE_NAME JSON-64-${PROJECT_VERSION}-win64)
set(ZEP_PACKAGE_FILE ${CMAKE_BINARY_DIR}/${ZEP_PACKAGE_NAME}.zip)
set(ZEP_PACKAGE_STAGE ${CMAKE_BINARY_DIR}/package)

get_target_property(ZEP_VERSION_TEXT_DEFINITIONS zep_objects COMPILE_DEFINITIONS)
string(REGEX MATCH "ZEP_VERSION_TEXT=\"([^\"]*)\"" _ "${ZEP_VERSION_TEXT_DEFINITIONS}")
set(ZEP_VERSION_TEXT ${CMAKE_MATCH_1})
# The lowest host version as the resource table (module_resources.cmake) spells it.
set(ZEP_LOWEST_HOST_VERSION_TEXT "${zep_lowest_major}.${zep_lowest_minor}")
set(ZEP_INSTALL_NOTE ${CMAKE_BINARY_DIR}/generated/INSTALL.txt)
configure_file(${PROJECT_SOURCE_DIR}/packaging/INSTALL.txt ${ZEP_INSTALL_NOTE} @ONLY)

file(GLOB ZEP_PACKAGE_PAGES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/operations/*.md)
# The pages the operations' pages link to.
set(ZEP_PACKAGE_LINKED_PAGES ${PROJECT_SOURCE_DIR}/docs/errors.md
    ${PROJECT_SOURCE_DIR}/docs/paths.md ${PROJECT_SOURCE_DIR}/docs/waves.md)
set(stage ${ZEP_PACKAGE_STAGE}/${ZEP_PACKAGE_NAME})
add_custom_command(OUTPUT ${ZEP_PACKAGE_FILE}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${ZEP_PACKAGE_STAGE} ${ZEP_PACKAGE_FILE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}/docs/operations
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:json_zep> ${stage}/
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/LICENSE ${stage}/LICENSE.txt
  COMMAND ${CMAKE_COMMAND} -E copy ${ZEP_INSTALL_NOTE} ${stage}/INSTALL.txt
  COMMAND ${CMAKE_COMMAND} -E copy ${ZEP_PACKAGE_LINKED_PAGES} ${stage}/docs/
  COMMAND ${CMAKE_COMMAND} -E copy ${ZEP_PACKAGE_PAGES} ${stage}/docs/operations/
  COMMAND ${CMAKE_COMMAND} -E chdir ${ZEP_PACKAGE_STAGE}
          ${CMAKE_COMMAND} -E tar cf ${ZEP_PACKAGE_FILE} --format=zip ${ZEP_PACKAGE_NAME}
  DEPENDS json_zep ${PROJECT_SOURCE_DIR}/LICENSE ${ZEP_INSTALL_NOTE} ${ZEP_PACKAGE_PAGES}
          ${ZEP_PACKAGE_LINKED_PAGES}
  COMMENT "Packing ${ZEP_PACKAGE_NAME}.zip")
add_custom_target(package DEPENDS ${ZEP_PACKAGE_FILE})
