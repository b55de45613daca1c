# modhost curve: the SVG parses as XML, holds one line per setting with one
# point per ramp step, names each setting in volts in its legend, and reads
# true: volts on both axes to one scale, the samples a tenth of them.
#   -DMODHOST= -DSVG_CHECK=<curve_svg_check> -DWARPEL= -DSONDREL= -DGAIN= -DXMLLINT= -DWORK= [-DRUNNER=]
include(${CMAKE_CURRENT_LIST_DIR}/../scripts/run_modhost.cmake)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
string(REPLACE "|" ";" runner "${RUNNER}")

# check_svg(<file> <curves> <points per curve> [curve_svg_check options]...)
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
  if(NOT svg MATCHES "<svg [^>]*width=\"960\" height=\"520\" viewBox=\"0 0 960 520\"")
    message(SEND_ERROR "${file}: not 960 x 520 with a viewBox")
  endif()
  execute_process(COMMAND ${runner} ${SVG_CHECK} ${file} ${ARGN} RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(SEND_ERROR "curve_svg_check ${file} ${ARGN}: exit ${rc}\n${err}")
  endif()
endfunction()

# Warpel by default: a panel for each control that shapes the curve, the
# others at their defaults; Wake, which only wakes the part, draws one curve
# at every level and gets none.
run_modhost(out err rc curve ${WARPEL} -o ${WORK}/default.svg)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "curve: exit ${rc}\n${out}${err}")
endif()
foreach(line "ramp     Input from -6 V to 6 V \\(samples -0.6 to 0.6\\) in 401 points"
             "defaults Curve = 5 V, Squeeze = 0 V, Wake = 0 V\n"
             "2 panels, 10 curves of 401 points, volts on both axes to one scale\n"
             "\n  Wake: no panel, the same curve at every level\n")
  if(NOT out MATCHES "${line}")
    message(SEND_ERROR "curve: no line '${line}' in\n${out}")
  endif()
endforeach()
set(legends "")
foreach(v -5 -2.5 0 2.5 5)
  list(APPEND legends --legend "Curve = ${v} V" --legend "Squeeze = ${v} V")
endforeach()
check_svg(${WORK}/default.svg 10 401 --equal --title "Curve at Squeeze 0 V, Wake 0 V"
          --title "Squeeze at Curve 5 V, Wake 0 V" ${legends})
# With Squeeze off and Curve at 0 V the curve is the straight line d/2 inside
# +-5.05 V and passes the input through beyond: y = x everywhere.
run_modhost(out err rc curve ${WARPEL} -o ${WORK}/identity.svg --control Curve=0V --control Squeeze=-5V --points 33)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "curve of the identity: exit ${rc}\n${out}${err}")
endif()
check_svg(${WORK}/identity.svg 1 33 --equal --identity "Curve = 0 V, Squeeze = -5 V")

# Every combination of the controls given; levels as samples or as volts are the same picture.
run_modhost(out err rc curve ${WARPEL} -o ${WORK}/family.svg --control Curve=-0.5s,0.5s --control "Squeeze=-0.5s,0 s,0.5s"
            --points 33 --range -0.5s:0.5s)
if(NOT rc EQUAL 0 OR NOT out MATCHES "1 panel, 6 curves of 33 points, volts on both axes to one scale")
  message(FATAL_ERROR "curve --control: exit ${rc}\n${out}${err}")
endif()
check_svg(${WORK}/family.svg 6 33 --equal --legend "Curve = -5 V, Squeeze = -5 V" --legend "Curve = 5 V, Squeeze = 5 V")
run_modhost(out err rc curve ${WARPEL} -o ${WORK}/family-volts.svg --control Curve=-5,5V --control "Squeeze=-5 V,0,5v"
            --points 33 --range -5:5V)
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/family.svg ${WORK}/family-volts.svg RESULT_VARIABLE same)
if(NOT rc EQUAL 0 OR NOT same EQUAL 0)
  message(SEND_ERROR "curve with levels in volts (exit ${rc}) draws another picture than with samples\n${err}")
endif()

# Close to zero the output spans far more than the input: each axis its own scale, and curve says so.
run_modhost(out err rc curve ${WARPEL} -o ${WORK}/narrow.svg --range -0.1V:0.1V)
if(NOT rc EQUAL 0 OR NOT out MATCHES "volts, each axis to its own scale \\(the output spans 25.5 times what the input does\\)")
  message(SEND_ERROR "curve over -0.1 V ... 0.1 V: exit ${rc}\n${out}${err}")
endif()
check_svg(${WORK}/narrow.svg 5 401 --unequal)

# A module without a control: one curve at its defaults.
run_modhost(out err rc curve ${GAIN} -o ${WORK}/gain.svg --points 2)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "curve of the gain fixture: exit ${rc}\n${out}${err}")
endif()
check_svg(${WORK}/gain.svg 1 2 --equal --legend "defaults")
# No audio output, no curve.
run_modhost(out err rc curve ${SONDREL} -o ${WORK}/sondrel.svg)
if(NOT rc EQUAL 1 OR NOT err MATCHES "^modhost: curve: [^\n]*needs an audio input and an audio output[^\n]*\n$"
   OR EXISTS ${WORK}/sondrel.svg)
  message(SEND_ERROR "curve of Sondrel: exit ${rc}\n${err}")
endif()
