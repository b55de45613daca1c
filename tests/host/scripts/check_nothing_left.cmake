# Validates a library that starts processes of its own, and then finds none
# of them still running: no process has the library mapped. The library is
# a copy of its own, so that no other run of it counts.
#   -DMODHOST= -DLIBRARY= -DWORK= -DOPTIONS=a|b
include(${CMAKE_CURRENT_LIST_DIR}/run_modhost.cmake)
string(REPLACE "|" ";" options "${OPTIONS}")
get_filename_component(name ${LIBRARY} NAME_WE)
get_filename_component(suffix ${LIBRARY} EXT)
set(copy ${WORK}/${name}_left_running${suffix})
file(MAKE_DIRECTORY ${WORK})
file(COPY_FILE ${LIBRARY} ${copy})
run_modhost(out err rc validate ${copy} ${options})
if(NOT rc EQUAL 1)
  message(FATAL_ERROR "expected exit 1, got ${rc}:\n${out}${err}")
endif()
# By its whole path: another test's copy of the same library has its name.
execute_process(COMMAND sh -c "grep -l -F '${copy}' /proc/[0-9]*/maps 2>/dev/null" OUTPUT_VARIABLE left)
if(NOT left STREQUAL "")
  message(FATAL_ERROR "processes with ${copy} still run:\n${left}")
endif()
