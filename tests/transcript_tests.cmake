# Read by ctest as it starts (a test include file of tests/CMakeLists.txt, which sets the
# variables below): every script NAME.orv below tests/scripts becomes its transcript tests and
# its fault walks now, so that a new script is run and walked without a rebuild.
#   ZEP_SCRIPTS_DIR  tests/scripts          ZEP_ZEPHOST / ZEP_MODULE  zephost and the module
#   ZEP_FAULT_TESTS  the fault walk executable
file(GLOB_RECURSE zep_scripts RELATIVE ${ZEP_SCRIPTS_DIR} ${ZEP_SCRIPTS_DIR}/*.orv)
list(SORT zep_scripts)
foreach(rel IN LISTS zep_scripts)
  string(REGEX REPLACE "\\.orv$" "" name ${rel})
  # The history in both calling modes and both wave layouts of the host.
  foreach(mode record legacy)
    foreach(waves fast requests)
      set(test transcript/${name}/${mode}/${waves})
      add_test(${test} ${ZEP_ZEPHOST} run --module ${ZEP_MODULE} --mode=${mode} --waves=${waves}
               --expect ${ZEP_SCRIPTS_DIR}/${name}.expected ${ZEP_SCRIPTS_DIR}/${rel})
      set_tests_properties(${test} PROPERTIES LABELS transcript TIMEOUT 120
                           WORKING_DIRECTORY ${ZEP_SCRIPTS_DIR})
    endforeach()
  endforeach()
  # The fault walks: host faults in the four modes of the walk, C++ heap faults (one failing,
  # all from one on, all large ones from one on) in its first two. The names are the walk's
  # own test names (its parameter name: script and mode, with every character that is not a
  # letter or digit as '_').
  foreach(mode record_fast legacy_requests record_requests legacy_fast)
    string(REGEX REPLACE "[^A-Za-z0-9]" "_" param "${rel}_${mode}")
    set(walks Transcripts/FaultWalk.EveryRefusedRequestAndAllocationFailsCleanly/${param})
    if(mode MATCHES "^(record_fast|legacy_requests)$")
      list(APPEND walks Transcripts/HeapFaultWalk.EveryFailedHeapAllocationFailsCleanly/${param})
    endif()
    foreach(test IN LISTS walks)
      add_test(${test} ${ZEP_FAULT_TESTS} --gtest_filter=${test})
      # The walks are the long tests: started first, so that a run does not end on one alone.
      set_tests_properties(${test} PROPERTIES LABELS fault TIMEOUT 600 COST 100)
    endforeach()
  endforeach()
endforeach()
