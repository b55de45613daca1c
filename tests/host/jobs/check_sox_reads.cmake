# sox reads a WAV modhost writes without a word of warning, from either
# build: one written by render, the channels of a module's outputs.
#   -DMODHOST= -DWARPEL= -DSOX= -DWORK= [-DRUNNER=]
include(${CMAKE_CURRENT_LIST_DIR}/../scripts/run_modhost.cmake)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
run_modhost(o err rc render ${WARPEL} --pin Wake=10V --seconds 0.1 -o ${WORK}/out.wav)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "render: exit ${rc}\n${o}${err}")
endif()
execute_process(COMMAND ${SOX} ${WORK}/out.wav -n stat RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_VARIABLE o)
# stat's figures go to stderr too; only sox's own lines matter.
string(REGEX MATCHALL "sox [A-Z]+[^\n]*" said "${err}")
if(NOT rc EQUAL 0 OR said OR NOT err MATCHES "Samples read: +4800\n")
  message(FATAL_ERROR "sox on render's WAV: exit ${rc}\n${err}")
endif()
