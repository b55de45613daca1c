# Strips every deliverable into WORK as ./build does, checks that each copy
# lost its debug sections and links to a debug file that has them, and runs
# the stripped modhost on every stripped library.
#   -DOBJCOPY= -DOBJDUMP= -DSTRIP=<strip_release.cmake> -DWORK=<dir> -DMODHOST=<name in WORK>
#   -DFILES=<built file>=<name>|... -DLIBRARIES=<name>|... [-DCRASHING=<library that crashes at open>] [-DRUNNER=]
file(REMOVE_RECURSE "${WORK}")
string(REPLACE "|" ";" files "${FILES}")
string(REPLACE "|" ";" libraries "${LIBRARIES}")

function(sections out file)
  execute_process(COMMAND ${OBJDUMP} -h "${file}" OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "objdump -h ${file} failed")
  endif()
  set(${out} "${dump}" PARENT_SCOPE)
endfunction()

if(CRASHING)
  get_filename_component(crashing_name "${CRASHING}" NAME)
  list(APPEND files "${CRASHING}=${crashing_name}")
endif()
foreach(entry ${files})
  string(REGEX REPLACE "=[^=]*$" "" built "${entry}")
  string(REGEX REPLACE "^.*=" "" name "${entry}")
  set(copy "${WORK}/${name}")
  set(debug "${WORK}/debug/${name}.debug")
  execute_process(COMMAND ${CMAKE_COMMAND} -DOBJCOPY=${OBJCOPY} -DINPUT=${built} -DOUTPUT=${copy}
                          -DDEBUG_FILE=${debug} -P ${STRIP} RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "stripping ${name} failed: ${err}")
  endif()
  sections(stripped "${copy}")
  sections(kept "${debug}")
  if(stripped MATCHES " \\.debug_[a-z]+ ")
    message(FATAL_ERROR "${name} still has debug sections:\n${stripped}")
  endif()
  if(NOT stripped MATCHES " \\.gnu_debuglink ")
    message(FATAL_ERROR "${name} has no debug link:\n${stripped}")
  endif()
  if(NOT kept MATCHES " \\.debug_info ")
    message(FATAL_ERROR "the debug file of ${name} has no debug information:\n${kept}")
  endif()
  file(SIZE "${built}" before)
  file(SIZE "${copy}" after)
  if(NOT after LESS before)
    message(FATAL_ERROR "${name}: the stripped copy (${after} bytes) is not smaller than the built file (${before})")
  endif()
endforeach()

set(runner "")
if(RUNNER)
  string(REPLACE "|" ";" runner "${RUNNER}")
endif()
foreach(name ${libraries})
  execute_process(COMMAND ${runner} "${WORK}/${MODHOST}" validate "${WORK}/${name}" --summary
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the stripped ${name} does not validate with the stripped modhost (exit ${rc}):\n${out}${err}")
  endif()
endforeach()

# The stripped library's crash is named through the debug file its link names.
if(CRASHING)
  execute_process(COMMAND ${runner} "${WORK}/${MODHOST}" validate "${WORK}/${crashing_name}" --only lifecycle.open-close
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 1 OR NOT out MATCHES "crash +lifecycle\\.open-close: [^\n]*\\+0x[0-9A-F]+ \\([^\n]*Gain::open\\(\\)\\+0x[0-9A-F]+\\)")
    message(FATAL_ERROR "the stripped ${crashing_name} crashed without its function named (exit ${rc}):\n${out}${err}")
  endif()
endif()
