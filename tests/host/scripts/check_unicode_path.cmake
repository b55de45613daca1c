# A library whose path holds characters beyond any ANSI code page: info and
# validate load it (validate's checks in child processes, too), the reports
# name the path as given, in UTF-8, and a JUnit report can be written there.
#   -DMODHOST= -DLIBRARY= -DWORK= [-DRUNNER=]
# The path is made here rather than passed by ctest, which cannot hand such an
# argument through the emulator reliably.
include(${CMAKE_CURRENT_LIST_DIR}/run_modhost.cmake)
if(RUNNER)
  # Wine reads the arguments it is given in the locale's character set.
  set(ENV{LC_ALL} C.UTF-8)
endif()
set(dir "${WORK}/Grüße 目录")
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${dir}")
get_filename_component(name "${LIBRARY}" NAME)
set(path "${dir}/ü ${name}")
file(COPY_FILE "${LIBRARY}" "${path}")

run_modhost(out err rc info "${path}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "info failed (${rc}): ${err}")
endif()
string(FIND "${out}" "library      ${path}\n" at)
if(at EQUAL -1)
  message(FATAL_ERROR "info does not name the library as '${path}':\n${out}")
endif()

set(junit "${dir}/ü report.xml")
run_modhost(out err rc validate "${path}" --summary --only exports --junit "${junit}")
if(NOT rc EQUAL 0 OR NOT EXISTS "${junit}")
  message(FATAL_ERROR "validate --junit '${junit}' failed (${rc}): ${out}${err}")
endif()

run_modhost(out err rc validate "${path}" --summary)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "validate failed (${rc}): ${out}${err}")
endif()
string(FIND "${out}" "${path}: PASS, " at)
if(NOT at EQUAL 0)
  message(FATAL_ERROR "validate does not pass '${path}':\n${out}")
endif()
