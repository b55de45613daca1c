# GUIDE.txt put together: the modules in the order given, the frame's words
# filled and its table aligned, each module's text as it is; a missing or
# malformed text, or a word nothing fills, stops it with what is wrong; the
# real frame with this build's delivered modules leaves no word unfilled.
#   cmake -DCOMPOSE=<compose_guide.cmake> -DFRAME=<the guide's frame> "-DREAL=<file>=<text>|..." -DWORK=<dir> -P check_guide.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/frame.txt "@NAMES@: @MODULES@\n@RULE@\n@MODULE_FILES@: @FILE_LIST@; first @FIRST_FILE@\n@FILES@\n  LICENSE.txt@|the licence\n  @|goes on\n\n@SECTIONS@\nend\n")
file(WRITE ${WORK}/unknown.txt "@NAMES@ and @NAME@\n")
# A section may hold what reads as the frame's words, or a list separator.
file(WRITE ${WORK}/b.txt "name: Bee\nsummary: Bee, the first\n\nBee: @NAMES@ stays; as written.\n\n\n")
file(WRITE ${WORK}/a.txt "name: Ay\nsummary: Ay, with a long file name\n\nAy does\ntwo lines.\n")
file(WRITE ${WORK}/c.txt "name: Cee\nsummary: Cee\n\nCee.\n")
file(WRITE ${WORK}/bad.txt "name: Bad\n\nno summary\n")

set(three "Bee, Ay and Cee: three modules\n==============================\nthree module files: B.sem, Ay_long_name.sem and C.sem; first B.sem
  B.sem              Bee, the first
  Ay_long_name.sem   Ay, with a long file name
  C.sem              Cee
  LICENSE.txt        the licence
                     goes on

Bee: @NAMES@ stays; as written.

Ay does
two lines.

Cee.
end
")
set(one "Cee: a module\n=============\none module file: C.sem; first C.sem
  C.sem         Cee
  LICENSE.txt   the licence
                goes on

Cee.
end
")
# check_case(<name> <frame> <file>=<text>^... <the guide, or error:<what it must stop with>>)
set(failed "")
function(check_case name frame modules want)
  string(REGEX REPLACE "(^|\\^)([^=^]+)=" "\\1\\2=${WORK}/" modules "${modules}")
  string(REPLACE "^" "|" modules "${modules}")
  file(REMOVE ${WORK}/GUIDE.txt)
  execute_process(COMMAND ${CMAKE_COMMAND} -DTEMPLATE=${WORK}/${frame} -DOUTPUT=${WORK}/GUIDE.txt "-DMODULES=${modules}"
                          -P ${COMPOSE}
                  RESULT_VARIABLE rc ERROR_VARIABLE err)
  string(REGEX REPLACE "\n *" " " err "${err}")
  set(problem "")
  if(want MATCHES "^error:(.*)$")
    string(FIND "${err}" "${CMAKE_MATCH_1}" at)
    if(NOT rc OR at EQUAL -1 OR EXISTS ${WORK}/GUIDE.txt)
      set(problem "exit ${rc}, not the error '${CMAKE_MATCH_1}': ${err}")
    endif()
  elseif(rc)
    set(problem "exit ${rc}: ${err}")
  else()
    file(READ ${WORK}/GUIDE.txt got)
    if(NOT got STREQUAL want)
      set(problem "the guide is\n${got}\nnot\n${want}")
    endif()
  endif()
  if(problem)
    set(failed "${failed}${name}: ${problem}\n" PARENT_SCOPE)
  endif()
endfunction()
check_case("three in their order" frame.txt "B.sem=b.txt^Ay_long_name.sem=a.txt^C.sem=c.txt" "${three}")
check_case("one" frame.txt "C.sem=c.txt" "${one}")
check_case("a text missing" frame.txt "B.sem=b.txt^D.sem=d.txt" "error:d.txt, the guide text of D.sem, is missing")
check_case("a text without its summary" frame.txt "X.sem=bad.txt"
           "error:bad.txt must begin with a line 'name: ...', a line 'summary: ...'")
check_case("a word nothing fills" unknown.txt "C.sem=c.txt" "error:unknown.txt holds '@NAME@', which nothing fills")

execute_process(COMMAND ${CMAKE_COMMAND} -DTEMPLATE=${FRAME} -DOUTPUT=${WORK}/real.txt "-DMODULES=${REAL}" -P ${COMPOSE}
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  string(APPEND failed "the real guide: ${err}\n")
else()
  file(READ ${WORK}/real.txt real)
  string(REPLACE "|" ";" modules "${REAL}")
  foreach(entry IN LISTS modules)
    string(REGEX REPLACE "=.*" "" file "${entry}")
    string(FIND "${real}" "\n  ${file}   " at)
    if(at EQUAL -1)
      string(APPEND failed "the real guide lists no ${file}\n")
    endif()
  endforeach()
endif()

if(failed)
  message(FATAL_ERROR "${failed}")
endif()
