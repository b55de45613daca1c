# What a library prints is the report's field in JSON, and on stderr marked
# as the library's in text; never in the report's own lines.
#   -DMODHOST= -DLIBRARY= (FX_Gain_prints_to_stdout) [-DRUNNER=]
include(${CMAKE_CURRENT_LIST_DIR}/run_modhost.cmake)
set(said "FX_Gain says hello")
run_modhost(out err rc validate ${LIBRARY} --only description.module-zero --json)
string(JSON first ERROR_VARIABLE problem GET "${out}" libraries 0 libraryOutput 0)
if(NOT rc EQUAL 0 OR problem OR NOT first STREQUAL said OR NOT err STREQUAL "")
  message(FATAL_ERROR "expected '${said}' in the JSON's libraryOutput alone (exit ${rc}, ${problem}):\n${out}${err}")
endif()
run_modhost(out err rc validate ${LIBRARY} --only description.module-zero)
string(FIND "${out}" "${said}" inReport)
if(NOT rc EQUAL 0 OR NOT inReport EQUAL -1 OR NOT err MATCHES "^library output: ${said}\r?\n$")
  message(FATAL_ERROR "expected '${said}' on stderr as the library's (exit ${rc}):\n${out}${err}")
endif()
