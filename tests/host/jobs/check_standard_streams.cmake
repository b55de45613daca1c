# "-" is standard input for --in and standard output for -o: the bytes are
# those the same command writes to a file, and modhost's report goes to
# stderr, never into the data. A render that fails sends nothing.
#   -DMODHOST= -DWARPEL= -DSOX= -DWORK= [-DRUNNER=]
include(${CMAKE_CURRENT_LIST_DIR}/../scripts/run_modhost.cmake)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

# Through files given as standard input and output, as a shell's < and > give them.
function(run_streamed input output err rc)
  set(runner "")
  if(RUNNER)
    string(REPLACE "|" ";" runner "${RUNNER}")
  endif()
  execute_process(COMMAND ${runner} ${MODHOST} ${ARGN}
    INPUT_FILE ${input} OUTPUT_FILE ${output} ERROR_VARIABLE e RESULT_VARIABLE r)
  string(REPLACE "\r\n" "\n" e "${e}")
  set(${err} "${e}" PARENT_SCOPE)
  set(${rc} "${r}" PARENT_SCOPE)
endfunction()

# A tone, every byte value likely somewhere in its floats: a stream read or
# written as text (line ends changed, a Ctrl-Z taken for the end) differs.
execute_process(COMMAND ${SOX} -n -r 48000 -c 1 -e floating-point -b 32 ${WORK}/in.wav synth 0.25 sine 441 vol 0.8
  RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "sox: exit ${rc}\n${err}")
endif()
file(WRITE ${WORK}/empty "")

# file written | its command with "-" | the same with file names (OUT: the file)
set(cases
  render.wav "render|${WARPEL}|--pin|Wake=5V|--in|-|-o|-" "render|${WARPEL}|--pin|Wake=5V|--in|${WORK}/in.wav|-o|OUT"
  curve.svg  "curve|${WARPEL}|--points|64|-o|-"            "curve|${WARPEL}|--points|64|-o|OUT"
  trace.txt  "trace|${WARPEL}|-o|-"                        "trace|${WARPEL}|-o|OUT"
)
list(LENGTH cases n)
math(EXPR last "${n} - 1")
foreach(at RANGE 0 ${last} 3)
  math(EXPR streamedAt "${at} + 1")
  math(EXPR namedAt "${at} + 2")
  list(GET cases ${at} file)
  string(REGEX REPLACE "[.].*" "" name "${file}")
  list(GET cases ${streamedAt} streamed)
  list(GET cases ${namedAt} named)
  string(REPLACE "|" ";" streamed "${streamed}")
  string(REPLACE "|" ";" named "${named}")
  string(REPLACE "OUT" "${WORK}/named.${file}" named "${named}")
  run_modhost(out namedErr rc ${named})
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${name} to a file: exit ${rc}\n${out}${namedErr}")
  endif()
  run_streamed(${WORK}/in.wav ${WORK}/streamed.${file} err rc ${streamed})
  file(SHA256 ${WORK}/named.${file} want)
  file(SHA256 ${WORK}/streamed.${file} got)
  if(NOT rc EQUAL 0 OR NOT got STREQUAL want)
    message(FATAL_ERROR "${name} with '-': exit ${rc}, standard output differs from the file written by name\n${err}")
  endif()
  # The report is whole on stderr; with a file name it went to stdout.
  if(NOT "${name}" STREQUAL "trace")
    string(REPLACE "${WORK}/in.wav" "standard input" out "${out}")
    string(REPLACE "${WORK}/named.${file}" "standard output" out "${out}")
    if(NOT err STREQUAL out)
      message(FATAL_ERROR "${name} with '-': expected the report on stderr:\n${out}\ngot:\n${err}")
    endif()
  endif()
endforeach()

# What is not a sound, or nothing at all, is refused; nothing reaches standard output.
foreach(input empty in.wav)
  set(sound ${WORK}/${input})
  if(input STREQUAL "in.wav")
    set(sound ${WORK}/named.curve.svg)
  endif()
  run_streamed(${sound} ${WORK}/refused.wav err rc render ${WARPEL} --in - -o -)
  file(SIZE ${WORK}/refused.wav size)
  if(NOT rc EQUAL 1 OR NOT size EQUAL 0 OR NOT err MATCHES "modhost: render: standard input: not a sound file")
    message(FATAL_ERROR "render --in - of ${sound}: expected exit 1, nothing on stdout; exit ${rc}, ${size} bytes:\n${err}")
  endif()
endforeach()
