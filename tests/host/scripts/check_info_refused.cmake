# modhost info on a file that is no module library for this build, but has a
# version resource: the file's lines first, then the one refusal line, exit 1.
#   -DMODHOST= -DLIBRARY= -DEXPECTED=<the version line's text> [-DRUNNER=]
include(${CMAKE_CURRENT_LIST_DIR}/run_modhost.cmake)
run_modhost(out err rc info ${LIBRARY})
set(head "library      ${LIBRARY}\nversion      ${EXPECTED}\n")
if(NOT rc EQUAL 1 OR NOT out STREQUAL head OR NOT err MATCHES "^modhost: [^\n]+\n$")
  message(FATAL_ERROR "info on ${LIBRARY}: exit ${rc}, not 1 with\n${head}and one line on stderr:\n${out}${err}")
endif()
run_modhost(out err rc info ${LIBRARY} --json)
if(NOT rc EQUAL 1 OR NOT out STREQUAL "")
  message(FATAL_ERROR "info --json on ${LIBRARY}: exit ${rc}, not 1 with nothing on stdout:\n${out}${err}")
endif()
