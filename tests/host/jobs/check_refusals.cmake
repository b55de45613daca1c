# What curve and trace cannot draw or run: one line on stderr that names the
# option and the value, exit 2 for the command line (1 where the library's
# output is what cannot be drawn), and no picture or transcript left behind.
#   -DMODHOST= -DWARPEL= -DNAN=<outputs nothing but NaN> -DWORK= [-DRUNNER=] [-DPART=k -DPARTS=n]
include(${CMAKE_CURRENT_LIST_DIR}/../scripts/run_modhost.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../scripts/case_table.cmake)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(W ${WORK})
set(c "curve|LIB|-o|${W}/c.svg")
set(t "trace|LIB|-o|${W}/t.trace")

# Each case: arguments ('|' between them; LIB is Warpel), exit code, what the line says (a regular expression).
set(cases
  # ranges that give an empty picture
  "${c}|--range|0:0" 2 "curve: --range: 0:0: a ramp of no width: both ends are the sample 0"
  "${c}|--range|5V:5V" 2 "curve: --range: 5V:5V: a ramp of no width: both ends are the sample 0.5"
  "${c}|--range|6V:-6V" 2 "curve: --range: 6V:-6V: LO is above HI"
  "${c}|--range|1s:1.00000001s" 2 "curve: --range: 1s:1.00000001s: a ramp of no width: both ends are the sample 1"
  "${c}|--range|1s:1.0000001s" 2 "curve: --range: 1s:1.0000001s: holds 2 samples, too few for 401 points each its own"
  "${c}|--range|0.5" 2 "curve: --range: 0.5: needs LO:HI, two levels such as -6:6"
  "${c}|--range|:1" 2 "curve: --range: :1: needs LO:HI"
  # numbers that are none, or that no float holds
  "${c}|--range|nan:1" 2 "curve: --range: nan:1: 'nan' is no level: finite volts \\(5 or 5V\\) or a sample \\(0.5s\\)"
  "${c}|--range|-1:inf" 2 "curve: --range: -1:inf: 'inf' is no level"
  "${c}|--range|-1e40:1" 2 "curve: --range: -1e40:1: '-1e40' is no level"
  "${c}|--range|0:3e38s" 2 "curve: --range: 0:3e38s: '3e38s' is beyond the largest level in volts"
  "${c}|--range|-1V:1W" 2 "curve: --range: -1V:1W: '1W' is no level"
  # too few or too many points
  "${c}|--points|1" 2 "curve: --points: needs a whole number from 2 to 65536"
  "${c}|--points|65537" 2 "curve: --points: needs a whole number from 2 to 65536"
  "${c}|--points|2.5" 2 "curve: --points: needs a whole number"
  "${c}|--points|1000|--range|1s:1.00001s" 2 "curve: --range: 1s:1.00001s: holds 85 samples, too few for 1000 points"
  # control levels
  "${c}|--control|Curve=nan" 2 "curve: --control: Curve=nan: 'nan' is no level"
  "${c}|--control|Curve=1e40" 2 "curve: --control: Curve=1e40: '1e40' is no level"
  "${c}|--control|Curve=0,-inf" 2 "curve: --control: Curve=0,-inf: '-inf' is no level"
  "${c}|--control|Curve=" 2 "curve: --control: Curve=: '' is no level"
  "${c}|--control|Curve=0,0V" 2 "curve: --control: Curve=0,0V: 0 V twice"
  "${c}|--control|Curve=0|--control|Curve=1V" 2 "curve: --control Curve: given twice"
  "${c}|--control|Curve=-5V,0V,5V|--control|Squeeze=-5V,0V,5V" 2
      "curve: the --control levels give 9 curves. a picture tells at most 8 apart"
  "${c}|--input|Curve|--control|Curve=0" 2 "curve: --control Curve: that is the input the ramp goes into"
  # an option a command takes once, given again
  "${c}|-o|${W}/d.svg" 2 "curve: -o,--out: given 2 times"
  "${c}|--range|-1:1|--range|-2:2" 2 "curve: --range: given 2 times"
  "${c}|--points|3|--points|3" 2 "curve: --points: given 2 times"
  "${c}|--input|Input|--input|Curve" 2 "curve: --input: given 2 times"
  "${c}|--timeout|5|--timeout|6" 2 "curve: --timeout: given 2 times"
  "${c}|--timeout|nan" 2 "curve: --timeout: needs seconds above 0 and at most 3600"
  "${t}|--scenario|lifecycle|--scenario|stream" 2 "trace: --scenario: given 2 times"
  "${t}|-o|${W}/u.trace" 2 "trace: -o,--out: given 2 times"
  "${t}|--expect|${W}/a|--expect|${W}/b" 2 "trace: --expect: given 2 times"
  "${t}|--timeout|5|--timeout|6" 2 "trace: --timeout: given 2 times"
  "${t}|--timeout|inf" 2 "trace: --timeout: needs seconds above 0 and at most 3600"
  # an output that is nowhere finite: nothing to draw
  "curve|NAN|-o|${W}/c.svg" 1 "curve: [^\n]*: the module's output is not finite anywhere on the ramp. there is nothing to draw"
)
rows_of_part(cases 3 rows)
foreach(i ${rows})
  get_row(cases ${i} args want_rc want_err)
  string(REPLACE "NAN" "${NAN}" args "${args}")
  string(REPLACE "LIB" "${WARPEL}" args "${args}")
  string(REPLACE "|" ";" argv "${args}")
  run_modhost(o err rc ${argv})
  string(REGEX MATCHALL "\n" lines "${err}")
  list(LENGTH lines count)
  if(NOT rc EQUAL want_rc OR NOT count EQUAL 1 OR NOT err MATCHES "^modhost: ${want_err}")
    message(SEND_ERROR "'${args}': expected exit ${want_rc} and one line matching '${want_err}', got exit ${rc}:\n${err}")
  endif()
  if(o MATCHES "[ =(-](nan|inf)")
    message(SEND_ERROR "'${args}': a number that is none on stdout:\n${o}")
  endif()
  file(GLOB left ${W}/*.svg ${W}/*.trace)
  if(left)
    message(SEND_ERROR "'${args}': left ${left} behind")
    file(REMOVE ${left})
  endif()
endforeach()
