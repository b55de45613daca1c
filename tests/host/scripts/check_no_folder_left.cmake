# Validates a library that crashes while a copy of it is loaded apart, the
# temporary folder an empty one of the test's own, and then finds nothing
# of modhost's there: what the child left went with it.
#   -DMODHOST= -DLIBRARY= -DWORK= -DEXPECT= -DOPTIONS=a|b
include(${CMAKE_CURRENT_LIST_DIR}/run_modhost.cmake)
string(REPLACE "|" ";" options "${OPTIONS}")
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
foreach(variable TMPDIR TMP TEMP)
  set(ENV{${variable}} ${WORK})
endforeach()
run_modhost(out err rc validate ${LIBRARY} ${options})
if(NOT rc EQUAL 1 OR NOT out MATCHES "${EXPECT}")
  message(FATAL_ERROR "expected exit 1 and '${EXPECT}', got ${rc}:\n${out}${err}")
endif()
file(GLOB left ${WORK}/modhost-*)
if(left)
  message(FATAL_ERROR "left in the temporary folder: ${left}")
endif()
