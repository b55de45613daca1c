# The curve picture the documents show is what modhost curve draws today.
#   -DMODHOST= -DWARPEL= -DPICTURE= -DWORK= [-DRUNNER=]
include(${CMAKE_CURRENT_LIST_DIR}/../scripts/run_modhost.cmake)
file(MAKE_DIRECTORY ${WORK})
run_modhost(out err rc curve ${WARPEL} -o ${WORK}/warpel-curves.svg)
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/warpel-curves.svg ${PICTURE} RESULT_VARIABLE same)
if(NOT rc EQUAL 0 OR NOT same EQUAL 0)
  message(FATAL_ERROR "modhost curve (exit ${rc}) no longer draws ${PICTURE}; draw it anew with "
                      "modhost curve <NQ_Warpel> -o docs/warpel-curves.svg\n${err}")
endif()
