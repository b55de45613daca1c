# Validates one library and checks the verdict and the check it names.
#   -DMODHOST= -DLIBRARY= -DVERDICT=pass|warn|fail [-DEXPECT=<regex>] [-DALSO=<regex>] [-DOPTIONS=a|b] [-DRUNNER=]
#   [-DSEEDS=1|2|...]
# EXPECT names a check's line; ALSO is matched anywhere in the output. With
# SEEDS, the same must hold at each of those seeds.
include(${CMAKE_CURRENT_LIST_DIR}/run_modhost.cmake)
string(REPLACE "|" ";" options "${OPTIONS}")
if(SEEDS)
  string(REPLACE "|" ";" seeds "${SEEDS}")
  foreach(seed ${seeds})
    execute_process(COMMAND ${CMAKE_COMMAND} -DRUNNER=${RUNNER} -DMODHOST=${MODHOST} -DLIBRARY=${LIBRARY}
                            -DVERDICT=${VERDICT} "-DEXPECT=${EXPECT}" "-DALSO=${ALSO}" "-DOPTIONS=${OPTIONS}|--seed|${seed}"
                            -P ${CMAKE_CURRENT_LIST_FILE}
                    OUTPUT_VARIABLE o ERROR_VARIABLE e RESULT_VARIABLE r)
    if(NOT r EQUAL 0)
      message(FATAL_ERROR "at seed ${seed}:\n${o}${e}")
    endif()
  endforeach()
  return()
endif()
run_modhost(out err rc validate ${LIBRARY} ${options})
set(bad "\n  (fail|crash|timeout) ")
if(VERDICT STREQUAL "pass")
  if(NOT rc EQUAL 0 OR out MATCHES "${bad}|\n  warn ")
    message(FATAL_ERROR "expected a clean pass (exit ${rc}):\n${out}${err}")
  endif()
elseif(VERDICT STREQUAL "warn")
  if(NOT rc EQUAL 0 OR out MATCHES "${bad}")
    message(FATAL_ERROR "expected a pass with a warning (exit ${rc}):\n${out}${err}")
  endif()
else()
  if(NOT rc EQUAL 1)
    message(FATAL_ERROR "expected exit 1 for a broken library, got ${rc}:\n${out}${err}")
  endif()
  if(NOT EXPECT)
    set(EXPECT "(fail|crash|timeout) ")
  endif()
endif()
if(EXPECT AND NOT out MATCHES "\n  ${EXPECT}")
  message(FATAL_ERROR "the output does not name '${EXPECT}':\n${out}${err}")
endif()
if(ALSO AND NOT out MATCHES "${ALSO}")
  message(FATAL_ERROR "the output does not show '${ALSO}':\n${out}${err}")
endif()
