# Runs one fuzz target for SECONDS from its committed corpus, if it has one
# yet; new inputs go to a work folder, so a run never changes the tree. Any
# finding fails.
if(NOT EXISTS ${CORPUS})
  set(CORPUS "")
endif()
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/new ${WORK}/findings)
execute_process(
  COMMAND ${TARGET} -max_total_time=${SECONDS} -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
          -artifact_prefix=${WORK}/findings/ ${WORK}/new ${CORPUS}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(GLOB findings ${WORK}/findings/*)
if(NOT rc EQUAL 0 OR findings)
  message("${err}")
  message(FATAL_ERROR "fuzzing found a fault (exit ${rc}); the input is in ${WORK}/findings")
endif()
string(REGEX MATCH "stat::number_of_executed_units: *[0-9]+" runs "${err}")
message("${runs}")
