# Builds the deliverables a second time, from a copy of the source tree at
# another path, strips both builds' files as ./build does and compares them
# byte for byte: the same source must give the same release files wherever
# it is checked out.
#   -DSOURCE=<source tree> -DPRESET=<preset> -DWORK=<dir> -DSTRIP=<strip_release.cmake> -DOBJCOPY=
#   -DFILES=<target>=<built file>=<name>|... [-DCACHE=<-Dvar=value>|...]
foreach(var SOURCE PRESET WORK STRIP OBJCOPY FILES)
  if(NOT ${var})
    message(FATAL_ERROR "check_same_bytes: ${var} is not set")
  endif()
endforeach()
string(REPLACE "|" ";" files "${FILES}")
string(REPLACE "|" ";" cache "${CACHE}")

# A longer path than the tree's own, so that no length can hide either.
set(copy "${WORK}/elsewhere/a-checkout-at-another-path")
# Everything but the build trees and the release files, copied with their
# times so that a second run rebuilds only what changed.
file(GLOB top LIST_DIRECTORIES true RELATIVE "${SOURCE}" "${SOURCE}/*" "${SOURCE}/.*")
list(REMOVE_ITEM top out dist .git)
foreach(entry ${top})
  file(COPY "${SOURCE}/${entry}" DESTINATION "${copy}")
endforeach()

function(run what)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY "${copy}" RESULT_VARIABLE rc
                  OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} in ${copy} failed:\n${out}")
  endif()
endfunction()

function(strip built name dir)
  execute_process(COMMAND ${CMAKE_COMMAND} -DOBJCOPY=${OBJCOPY} -DINPUT=${built} -DOUTPUT=${dir}/${name}
                          -DDEBUG_FILE=${dir}/debug/${name}.debug -P ${STRIP} RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "stripping ${built} failed: ${err}")
  endif()
endfunction()

set(here "${WORK}/here")
set(there "${WORK}/there")
file(REMOVE_RECURSE "${here}" "${there}")
# This tree's files first: a time stamp written while stripping must not
# pass for a stable byte because both copies were made in one second.
foreach(entry ${files})
  string(REPLACE "=" ";" parts "${entry}")
  list(GET parts 1 built)
  list(GET parts 2 name)
  strip("${built}" ${name} "${here}")
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 1)

set(targets "")
foreach(entry ${files})
  string(REPLACE "=" ";" parts "${entry}")
  list(GET parts 0 target)
  list(APPEND targets ${target})
endforeach()
run("configuring" ${CMAKE_COMMAND} --preset ${PRESET} ${cache})
run("building" ${CMAKE_COMMAND} --build --preset ${PRESET} --target ${targets})

set(differ "")
foreach(entry ${files})
  string(REPLACE "=" ";" parts "${entry}")
  list(GET parts 1 built)
  list(GET parts 2 name)
  file(RELATIVE_PATH relative "${SOURCE}" "${built}")
  strip("${copy}/${relative}" ${name} "${there}")
  foreach(file ${name} debug/${name}.debug)
    file(SHA256 "${here}/${file}" a)
    file(SHA256 "${there}/${file}" b)
    if(NOT a STREQUAL b)
      list(APPEND differ "${file}: ${a} here, ${b} there")
    endif()
  endforeach()
endforeach()
if(differ)
  list(JOIN differ "\n  " differ)
  message(FATAL_ERROR "the same source built at another path (there: ${copy}) gave other bytes:\n  ${differ}")
endif()
