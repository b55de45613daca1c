# What render, curve and trace refuse: one line on stderr naming the problem;
# exit 2 for a wrong command line or an output that cannot be written, 1 for
# a library or file that cannot be used; and no output file left behind.
#   -DMODHOST= -DCHECK=<render_check> -DWARPEL= -DSONDREL= -DNOT_A_MODULE= -DCRASHES=<crashes on NaN>
#   -DHANGS=<hangs in process> -DWORK= [-DRUNNER=] [-DSANITIZED=ON: the sanitizers report the library's faults] [-DPART=k -DPARTS=n: every n-th case from the k-th]
include(${CMAKE_CURRENT_LIST_DIR}/../scripts/run_modhost.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../scripts/case_table.cmake)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
string(REPLACE "|" ";" runner "${RUNNER}")
execute_process(COMMAND ${runner} ${CHECK} inputs ${WORK} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "render_check inputs: exit ${rc}")
endif()
set(W ${WORK})

# The command line of a case: the libraries by their names, '|' between arguments.
function(case_argv args into)
  string(REPLACE "NOT_A_MODULE" "${NOT_A_MODULE}" args "${args}")
  string(REPLACE "CRASHES" "${CRASHES}" args "${args}")
  string(REPLACE "HANGS" "${HANGS}" args "${args}")
  string(REPLACE "LIB" "${WARPEL}" args "${args}")
  string(REPLACE "|" ";" args "${args}")
  set(${into} "${args}" PARENT_SCOPE)
endfunction()
set(out -o ${W}/out.wav)
# A library by a picture's name: curve writes nothing over it all the same.
file(COPY_FILE ${WARPEL} ${W}/warpel.svg)

# Each case: arguments ('|' between them; LIB is Warpel), exit code, what the
# line says (a regular expression), a file that must not exist afterwards.
set(cases
  "render|LIB" 2 "render: where to\\? -o OUT.wav is missing" -
  "render|LIB|-o|${W}/out.wav|--bogus" 2 "render: [^\n]*--bogus" -
  "render|LIB|-o|${W}/out.wav|--rate|0" 2 "render: --rate: needs a whole number of Hz from 1 to 768000" -
  "render|LIB|-o|${W}/out.wav|--rate|44.1" 2 "render: --rate: needs" -
  "render|LIB|-o|${W}/out.wav|--block|-1" 2 "render: --block: needs a whole number from 1 to 65536" -
  "render|LIB|-o|${W}/out.wav|--seconds|inf" 2 "render: --seconds: needs a number above 0" -
  "render|LIB|-o|${W}/out.wav|--seconds|0" 2 "render: --seconds: needs a number above 0" -
  "render|LIB|-o|${W}/out.wav|--pin|Curve=abc" 2 "render: --pin: Curve=abc: 'abc' is not a finite number" -
  "render|LIB|-o|${W}/out.wav|--pin|Curve=nan" 2 "render: --pin: Curve=nan: 'nan' is not a finite number" -
  "render|LIB|-o|${W}/out.wav|--pin|Curve=5VV" 2 "render: --pin: Curve=5VV: '5VV' is not a finite number" -
  "render|LIB|-o|${W}/out.wav|--pin|Curve=1e40" 2 "render: --pin: Curve=1e40: '1e40' is not a finite number" -
  "render|LIB|-o|${W}/out.wav|--pin|Curve" 2 "render: --pin: Curve: needs NAME=VALUE or NAME=FILE.wav" -
  "render|LIB|-o|${W}/out.wav|--pin|Nope=1" 2 "render: --pin Nope: no such pin \\(pins: Input, Curve, Squeeze, Wake, Output\\)" out.wav
  "render|LIB|-o|${W}/out.wav|--pin|Output=1" 2 "render: --pin Output: not an audio input of the module" out.wav
  "render|LIB|-o|${W}/out.wav|--in|${W}/missing.wav" 1 "render: [^\n]*/missing.wav: no such file" out.wav
  "render|LIB|-o|${W}/out.wav|--pin|Wake=${W}/missing.wav" 1 "render: [^\n]*/missing.wav: no such file" out.wav
  "render|LIB|-o|${W}/out.wav|--in|${W}/text.wav" 1 "render: [^\n]*/text.wav: not a sound file libsndfile can read: " out.wav
  "render|LIB|-o|${W}/out.wav|--in|${W}/noise24.wav|--pin|Curve=${W}/at44100.wav" 1 "at44100.wav: 44100 Hz, the render runs at 48000 Hz" out.wav
  "render|NOT_A_MODULE|-o|${W}/out.wav" 1 "FX_NotAModule[^\n]*: not a module library" out.wav
  "render|${W}/missing.so|-o|${W}/out.wav" 1 "missing.so: not a loadable library: " out.wav
  "render|LIB|-o|${W}/no-such-folder/out.wav" 2 "render: cannot write [^\n]*no-such-folder/out.wav: no such folder" -
  "render|LIB|-o|${W}" 2 "render: cannot write [^\n]*: it is a folder" -
  "render|LIB|-o|LIB" 2 "render: [^\n]* is the library. it would be overwritten" -
  "render|LIB|-o|${W}/noise24.wav|--in|${W}/./noise24.wav" 2 "render: [^\n]*noise24.wav is the --in sound" -
  "render|LIB|-o|${W}/rows_curve.wav|--pin|Curve=${W}/rows_curve.wav" 2 "is the sound of --pin Curve" -
  "render|CRASHES|-o|${W}/crash.wav|--in|${W}/nan.wav" 1 "the library crashed during process at sample 0: " crash.wav
  "render|HANGS|-o|${W}/hang.wav|--timeout|1" 1 "the library did not finish process at sample 0 within 1 s" hang.wav
  "curve|LIB" 2 "curve: where to\\? -o CURVE.svg is missing" -
  "curve|LIB|-o|${W}/c.svg|--points|1" 2 "curve: --points: needs a whole number from 2 to 65536" c.svg
  "curve|LIB|-o|${W}/c.svg|--range|1:0" 2 "curve: --range: 1:0: LO is above HI" c.svg
  "curve|LIB|-o|${W}/c.svg|--control|Curve=a,b" 2 "curve: --control: Curve=a,b: 'a' is no level: finite volts \\(5 or 5V\\) or a sample \\(0.5s\\)" c.svg
  "curve|LIB|-o|${W}/c.svg|--control|Nope=1" 2 "curve: --control Nope: no such pin \\(pins: Input, Curve, Squeeze, Wake, Output\\)" c.svg
  "curve|LIB|-o|${W}/c.svg|--input|Output" 2 "curve: --input Output: not an audio input" c.svg
  "curve|${W}/warpel.svg|-o|${W}/./warpel.svg" 2 "curve: [^\n]* is the library" -
  "curve|NOT_A_MODULE|-o|${W}/c.svg" 1 "not a module library" c.svg
  "curve|HANGS|-o|${W}/hang.svg|--timeout|1" 1 "the library did not finish process for the curve defaults within 1 s" hang.svg
  "trace|LIB|--scenario|nope" 2 "trace: --scenario: needs one of: lifecycle, stream" -
  "trace|LIB|--expect|${W}/missing.trace" 1 "trace: [^\n]*missing.trace: no such file" -
  "trace|LIB|--expect|${W}/t.trace|-o|${W}/t.trace" 2 "trace: [^\n]*t.trace is the --expect transcript" t.trace
  "trace|LIB|-o|LIB" 2 "trace: [^\n]* is the library" -
  "trace|NOT_A_MODULE" 1 "not a module library" -
  "trace|HANGS|-o|${W}/hang.trace|--timeout|1" 1 "the library did not finish the scenario lifecycle within 1 s" hang.trace
)
rows_of_part(cases 4 rows)
foreach(i ${rows})
  get_row(cases ${i} args want_rc want_err forbidden)
  # Under the sanitizers a fault of the library is theirs to report, in their own words.
  if(SANITIZED AND args MATCHES "CRASHES")
    set(want_err "")
    set(sanitized_case ON)
  else()
    set(sanitized_case OFF)
  endif()
  case_argv("${args}" argv)
  run_modhost(o err rc ${argv})
  string(REGEX MATCHALL "\n" lines "${err}")
  list(LENGTH lines count)
  if(sanitized_case)
    if(rc EQUAL 0)
      message(SEND_ERROR "'${args}': the library's fault passed for success")
    endif()
  elseif(NOT rc EQUAL want_rc OR NOT count EQUAL 1 OR NOT err MATCHES "^modhost: [^\n]*${want_err}")
    message(SEND_ERROR "'${args}': expected exit ${want_rc} and one line matching '${want_err}', got exit ${rc}:\n${err}")
  endif()
  if(NOT forbidden STREQUAL "-" AND EXISTS ${W}/${forbidden})
    message(SEND_ERROR "'${args}': left ${W}/${forbidden} behind")
    file(REMOVE ${W}/${forbidden})
  endif()
endforeach()

# A render that fails once its output is begun (the module crashes or hangs,
# a sound turns out shorter than its header says, a write fails) leaves the
# file that was there byte for byte, and nothing of its own beside it. Each
# case: a name, the exit code, what the line says, whether modhost runs under
# a file-size limit of 16 KiB, its arguments.
set(failing
  crash 1 "the library crashed during process at sample 0: " no "render|CRASHES|--in|${W}/nan.wav"
  hang 1 "the library did not finish process at sample 0 within 1 s" no "render|HANGS|--timeout|1"
)
# libsndfile reads FLAC on Linux; the win32 build has none.
if(NOT RUNNER AND NOT EXISTS ${W}/cut.flac)
  message(SEND_ERROR "render_check inputs wrote no cut.flac")
elseif(EXISTS ${W}/cut.flac)
  list(APPEND failing cut 1 "render: [^\n]*cut.flac: ends before the length its header gives" no
       "render|LIB|--in|${W}/cut.flac|--pin|Wake=1")
endif()
if(NOT RUNNER)
  list(APPEND failing write 2 "cannot write to [^\n]*kept-write.wav: File too large" yes
       "render|LIB|--in|${W}/noise24.wav|--pin|Wake=1|--seconds|10")
endif()
rows_of_part(failing 5 rows 1)
foreach(i ${rows})
  get_row(failing ${i} name want_rc want_err limited args)
  case_argv("${args}" argv)
  set(kept ${W}/kept-${name}.wav)
  set(old "what was there before the render (${name})\n")
  file(WRITE ${kept} "${old}")
  if(limited)
    execute_process(COMMAND sh -c "ulimit -f 32; exec \"$0\" \"$@\"" ${MODHOST} ${argv} -o ${kept}
                    RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET)
  else()
    run_modhost(o err rc ${argv} -o ${kept})
  endif()
  file(READ ${kept} now)
  file(GLOB left LIST_DIRECTORIES true ${W}/.kept-${name}*)
  # Under the sanitizers a crash is theirs to report, in their own words.
  if(SANITIZED AND name STREQUAL "crash" AND NOT rc EQUAL 0)
    set(want_rc ${rc})
    set(err "modhost: ${want_err}\n")
  endif()
  if(NOT rc EQUAL want_rc OR NOT err MATCHES "^modhost: [^\n]*${want_err}[^\n]*\n$" OR NOT now STREQUAL old OR left)
    message(SEND_ERROR "a render that fails (${name}): exit ${rc} (expected ${want_rc}), the old file "
                       "${kept} now holds '${now}', left beside it: '${left}'\n${err}")
  endif()
endforeach()

# A write that fails half way (here a file-size limit of 16 KiB) leaves no
# partial file, and a device is never removed.
if(NOT RUNNER AND PART EQUAL 0)
  execute_process(COMMAND sh -c "ulimit -f 32; exec \"$0\" \"$@\"" ${MODHOST} render ${WARPEL} -o ${W}/big.wav
                          --in ${W}/noise24.wav --pin Wake=1 --seconds 10
                  RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET)
  if(NOT rc EQUAL 2 OR NOT err MATCHES "^modhost: cannot write to [^\n]*big.wav: [^\n]+\n$" OR EXISTS ${W}/big.wav)
    message(SEND_ERROR "a render past the file-size limit: exit ${rc}, ${err}")
  endif()
  if(EXISTS /dev/full)
    run_modhost(o err rc render ${WARPEL} -o /dev/full --seconds 1)
    if(NOT rc EQUAL 2 OR NOT err MATCHES "^modhost: cannot write to /dev/full: [^\n]+\n$" OR NOT EXISTS /dev/full)
      message(SEND_ERROR "a render to /dev/full: exit ${rc}, ${err}")
    endif()
  endif()
  # Here stdout is a pipe: a WAV's header cannot be completed there, which is said before the render.
  run_modhost(o err rc render ${WARPEL} -o /dev/stdout --seconds 1)
  if(NOT rc EQUAL 2 OR NOT err STREQUAL "modhost: cannot write to /dev/stdout: a WAV file cannot be written where modhost cannot seek (a pipe)\n"
     OR o MATCHES "RIFF")
    message(SEND_ERROR "a render into a pipe: exit ${rc}, ${err}")
  endif()
endif()
