# The command line of modhost: errors are one line and exit 2; the catalogue,
# selection, the seed, JSON and JUnit.
#   -DMODHOST= -DLIBRARY= -DWORK=<scratch directory> [-DRUNNER=]
include(${CMAKE_CURRENT_LIST_DIR}/run_modhost.cmake)
file(MAKE_DIRECTORY ${WORK})

# Usage errors.
foreach(args "" "frobnicate" "validate" "validate|${LIBRARY}|--bogus" "validate|${LIBRARY}|--seed|x"
             "validate|${LIBRARY}|--only|nothing.matches" "info" "info|a|b")
  string(REPLACE "|" ";" argv "${args}")
  run_modhost(out err rc ${argv})
  string(REGEX MATCHALL "\n" lines "${err}")
  list(LENGTH lines count)
  if(args STREQUAL "")
    set(count 1)  # the usage text
  endif()
  if(NOT rc EQUAL 2 OR NOT count EQUAL 1)
    message(SEND_ERROR "'${args}': expected one line and exit 2, got exit ${rc}:\n${err}")
  endif()
endforeach()

# Help for each command.
foreach(command info validate)
  run_modhost(out err rc ${command} --help)
  if(NOT rc EQUAL 0 OR NOT out MATCHES "^usage: modhost ${command}")
    message(SEND_ERROR "${command} --help: exit ${rc}:\n${out}${err}")
  endif()
endforeach()

# A path that is no library fails; so does info on it.
run_modhost(out err rc validate ${WORK}/missing.so)
if(NOT rc EQUAL 1 OR NOT out MATCHES "\n  fail +exports\\.present: cannot load")
  message(SEND_ERROR "validate on a missing file: exit ${rc}:\n${out}${err}")
endif()
run_modhost(out err rc info ${WORK}/missing.so)
if(NOT rc EQUAL 1 OR NOT err MATCHES "^modhost: [^\n]*missing.so: not a loadable library")
  message(SEND_ERROR "info on a missing file: exit ${rc}:\n${err}")
endif()

# The catalogue needs no library; selection narrows it.
run_modhost(all err rc validate --list)
run_modhost(some err rc validate --list --only "calling,description.module-*" --skip calling.x87-control)
string(REGEX MATCHALL "\n  [a-z0-9.-]+" all_names "\n${all}")
string(REGEX MATCHALL "\n  [a-z0-9.-]+" some_names "\n${some}")
list(LENGTH all_names all_count)
if(all_count LESS 40)
  message(SEND_ERROR "the catalogue lists only ${all_count} checks:\n${all}")
endif()
string(REPLACE "\n  " "" some_names "${some_names}")
if(NOT some_names STREQUAL "description.module-zero;calling.stack-balance;calling.sse-control")
  message(SEND_ERROR "--only/--skip selected: ${some_names}")
endif()

# The seed is printed, default or given, and the same seed gives the same run.
run_modhost(out err rc validate ${LIBRARY} --only blocks --seed 424242 --json --junit ${WORK}/junit.xml)
if(NOT rc EQUAL 0)
  message(SEND_ERROR "validate --json failed (${rc}):\n${out}${err}")
endif()
string(JSON seed GET "${out}" seed)
string(JSON count LENGTH "${out}" checks)
string(JSON first GET "${out}" checks 0 name)
string(JSON passed GET "${out}" passed)
if(NOT seed EQUAL 424242 OR NOT count EQUAL 4 OR NOT first STREQUAL "blocks.size-one" OR NOT passed STREQUAL "ON")
  message(SEND_ERROR "JSON: seed ${seed}, ${count} checks, first ${first}, passed ${passed}:\n${out}")
endif()
file(READ ${WORK}/junit.xml junit)
string(REGEX MATCHALL "<testcase " cases "${junit}")
list(LENGTH cases case_count)
if(NOT junit MATCHES "^<\\?xml" OR NOT case_count EQUAL 4 OR NOT junit MATCHES "<property name=\"seed\" value=\"424242\"/>")
  message(SEND_ERROR "JUnit:\n${junit}")
endif()
run_modhost(out err rc validate ${LIBRARY} --only exports.present)
if(NOT out MATCHES "\nseed 1\n" OR NOT out MATCHES "\\(seed 1\\)\n$")
  message(SEND_ERROR "the default seed is not printed:\n${out}")
endif()
run_modhost(out err rc validate ${LIBRARY} --only exports.present --summary)
if(NOT rc EQUAL 0 OR NOT out MATCHES "^[^\n]*: PASS, 1 checks, 1 pass, 0 fail \\(seed 1\\)\n$")
  message(SEND_ERROR "--summary:\n${out}")
endif()

# In one process the verdicts are the same; the transcript shows calls both ways.
run_modhost(out err rc validate ${LIBRARY} --only records,lifecycle.open-close --in-process --transcript)
if(NOT rc EQUAL 0 OR NOT out MATCHES "\n  pass +records\\.audio-image\n"
   OR NOT out MATCHES "\n      -> makeModule\\(" OR NOT out MATCHES "\n      <- host op 14\\(")
  message(SEND_ERROR "--in-process --transcript: exit ${rc}:\n${out}${err}")
endif()
