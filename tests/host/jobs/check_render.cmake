# modhost render through the real libraries: Warpel bit for bit as its own
# tests expect, and Sondrel's published values as they must come.
#   -DMODHOST= -DCHECK=<render_check> -DWARPEL= -DSONDREL= -DWORK= [-DRUNNER=]
include(${CMAKE_CURRENT_LIST_DIR}/../scripts/run_modhost.cmake)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
string(REPLACE "|" ";" runner "${RUNNER}")
function(check)
  execute_process(COMMAND ${runner} ${CHECK} ${ARGN} RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(SEND_ERROR "render_check ${ARGN}: exit ${rc}\n${out}${err}")
  endif()
endfunction()
function(render)
  run_modhost(out err rc render ${ARGN})
  if(NOT rc EQUAL 0 OR NOT err STREQUAL "")
    message(FATAL_ERROR "render ${ARGN}: exit ${rc}\n${out}${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()
check(inputs ${WORK})

# One curve row per call (block size 1): every control sample takes effect.
render(${WARPEL} -o ${WORK}/rows.wav --in ${WORK}/rows_input.wav --pin Curve=${WORK}/rows_curve.wav
       --pin Squeeze=${WORK}/rows_squeeze.wav --pin Wake=10 --block 1)
check(rows ${WORK}/rows.wav)
# 24-bit PCM in, an odd length in blocks of a prime size: the plain curve over the whole file.
render(${WARPEL} -o ${WORK}/plain.wav --in ${WORK}/noise24.wav --pin Curve=0.2s --pin Squeeze=-2.5 --pin Wake=10V --block 97)
check(plain ${WORK}/noise24.wav ${WORK}/plain.wav 0.2 -0.25)
# The settings and the library's digest come first, so that a render can be repeated.
file(SHA256 ${WARPEL} digest)
if(NOT out MATCHES "^modhost render [^\n]+\nsha256 +${digest}\n" OR NOT out MATCHES "\n  Curve +2 V \\(sample 0\\.2\\)\n"
   OR NOT out MATCHES "\nblock +97 samples\n" OR NOT out MATCHES "\n  Wake +10 V \\(sample 1\\)\n"
   OR NOT out MATCHES "\n  Squeeze +-2\\.5 V \\(sample -0\\.25\\)\n")
  message(SEND_ERROR "the render's settings:\n${out}")
endif()

# Wake static at 0 (its default): one block's worth is shaped, then the part
# sleeps and its output holds its last sample; the sound's end wakes it for one more block.
render(${WARPEL} -o ${WORK}/sleepy.wav --in ${WORK}/noise24.wav --seconds 0.25)
if(NOT out MATCHES "rendered 12000 samples in 3 process calls; asleep for 11255 samples from sample 256")
  message(SEND_ERROR "Warpel with Wake at 0:\n${out}")
endif()

# Sondrel publishes a value at each change of its input's first sample per
# block, and at once on each status change: the sound starts streaming at 0,
# steps at 512, stops at 1024.
render(${SONDREL} -o ${WORK}/sondrel.wav --in ${WORK}/steps.wav --rate 1280 --seconds 1)
file(READ ${WORK}/sondrel.value.csv csv)
set(expected "sample,pin,value\n0,Value,1\n0,Value,1\n512,Value,2\n1024,Value,0\n1024,Value,0\n")
if(NOT csv STREQUAL expected OR EXISTS ${WORK}/sondrel.wav)
  message(SEND_ERROR "Sondrel's values:\n${csv}expected:\n${expected}(and no WAV: it has no audio output)\n${out}")
endif()
# A constant is one status change, so one value.
render(${SONDREL} -o ${WORK}/constant.wav "--pin" "Signal In=0.25s" --seconds 0.01)
file(READ ${WORK}/constant.value.csv csv)
if(NOT csv STREQUAL "sample,pin,value\n0,Value,2.5\n0,Value,2.5\n")
  message(SEND_ERROR "Sondrel at a constant 0.25:\n${csv}")
endif()
