# modhost curve: the SVG parses as XML, holds one line per setting with one
# point per ramp step, and names each setting in its legend.
#   -DMODHOST= -DWARPEL= -DSONDREL= -DGAIN= -DXMLLINT= -DWORK= [-DRUNNER=]
include(${CMAKE_CURRENT_LIST_DIR}/../scripts/run_modhost.cmake)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

# check_svg(<file> <curves> <points per curve> <labels>...)
function(check_svg file curves points)
  execute_process(COMMAND ${XMLLINT} --noout ${file} RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(SEND_ERROR "${file} is not well-formed XML:\n${err}")
  endif()
  execute_process(COMMAND ${XMLLINT} --xpath "count(//*[local-name()='polyline'])" ${file} OUTPUT_VARIABLE count)
  string(STRIP "${count}" count)
  if(NOT count EQUAL curves)
    message(SEND_ERROR "${file}: ${count} curves, expected ${curves}")
  endif()
  file(READ ${file} svg)
  string(REGEX MATCHALL "<polyline [^>]*points=\"[^\"]*\"" lines "${svg}")
  foreach(line ${lines})
    string(REGEX REPLACE ".*points=\"([^\"]*)\"" "\\1" coordinates "${line}")
    string(REGEX MATCHALL "[-0-9.]+,[-0-9.]+" pairs "${coordinates}")
    list(LENGTH pairs n)
    if(NOT n EQUAL points)
      message(SEND_ERROR "${file}: a curve of ${n} points, expected ${points}: ${line}")
    endif()
  endforeach()
  foreach(label ${ARGN})
    if(NOT svg MATCHES "<text [^>]*>${label}</text>")
      message(SEND_ERROR "${file}: the legend lacks '${label}'")
    endif()
  endforeach()
  if(NOT svg MATCHES "<svg [^>]*width=\"800\" height=\"600\" viewBox=\"0 0 800 600\"")
    message(SEND_ERROR "${file}: not 800 x 600 with a viewBox")
  endif()
endfunction()

# Warpel by default: Squeeze values at Curve 0, Curve values at Squeeze 0.
run_modhost(out err rc curve ${WARPEL} -o ${WORK}/default.svg)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "curve: exit ${rc}\n${out}${err}")
endif()
check_svg(${WORK}/default.svg 10 401 "Squeeze at Curve 0" "Curve at Squeeze 0" "Curve = 0, Squeeze = -0.25"
          "Squeeze = 0, Curve = 0.5")
# Every combination of the controls given.
run_modhost(out err rc curve ${WARPEL} -o ${WORK}/family.svg --control Curve=-0.5,0.5 --control Squeeze=-0.5,0,0.5
            --points 33 --range -0.5:0.5)
if(NOT rc EQUAL 0 OR NOT out MATCHES "1 panel, 6 curves of 33 points")
  message(FATAL_ERROR "curve --control: exit ${rc}\n${out}${err}")
endif()
check_svg(${WORK}/family.svg 6 33 "Curve = -0.5, Squeeze = -0.5" "Curve = 0.5, Squeeze = 0.5")
# A module without those pins: one curve at its defaults.
run_modhost(out err rc curve ${GAIN} -o ${WORK}/gain.svg --points 2)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "curve of the gain fixture: exit ${rc}\n${out}${err}")
endif()
check_svg(${WORK}/gain.svg 1 2 "defaults")
# No audio output, no curve.
run_modhost(out err rc curve ${SONDREL} -o ${WORK}/sondrel.svg)
if(NOT rc EQUAL 1 OR NOT err MATCHES "^modhost: curve: [^\n]*needs an audio input and an audio output[^\n]*\n$"
   OR EXISTS ${WORK}/sondrel.svg)
  message(SEND_ERROR "curve of Sondrel: exit ${rc}\n${err}")
endif()
