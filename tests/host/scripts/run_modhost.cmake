# run_modhost(<out> <err> <rc> args...): runs modhost, through RUNNER when set
# (RUNNER is the emulator with '|' between its words).
function(run_modhost out err rc)
  set(runner "")
  if(RUNNER)
    string(REPLACE "|" ";" runner "${RUNNER}")
  endif()
  execute_process(COMMAND ${runner} ${MODHOST} ${ARGN}
    OUTPUT_VARIABLE o ERROR_VARIABLE e RESULT_VARIABLE r)
  set(${out} "${o}" PARENT_SCOPE)
  set(${err} "${e}" PARENT_SCOPE)
  set(${rc} "${r}" PARENT_SCOPE)
endfunction()
