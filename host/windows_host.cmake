# The Windows host. The module imports the host functions from a file named Orvan64.exe, so
# the host must carry that name (under any other the module does not load). Its version block
# is what the module reads when the host does not answer the version request.
set_target_properties(zephost PROPERTIES OUTPUT_NAME Orvan64)
target_sources(zephost PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/orvan64.rc)

# The same host with file version 7.9.9.0, in a folder of its own: a module that falls back
# to the file version must refuse it.
add_executable(zephost_799 ${ZEPHOST_PROGRAM_SOURCES} $<TARGET_OBJECTS:zephost_objects>
                           ${CMAKE_CURRENT_SOURCE_DIR}/orvan64_799.rc)
target_link_libraries(zephost_799 PRIVATE zephost_objects zep_warnings)
set_target_properties(zephost_799 PROPERTIES
  OUTPUT_NAME Orvan64 RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin/host-7.99)
