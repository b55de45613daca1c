# modhost render does what a host does: defaults read as volts, levels typed
# as samples or volts, a sleeping module's outputs held, the buffer audit's
# findings told (exit 1 where validate fails the module), each pin set once,
# the format the extension names or a refusal that lists those this build writes.
#   -DMODHOST= -DCHECK=<render_check> -DWARPEL= -DSONDREL= -DGAIN=<clean fixture> -DOUTSIDE= -DUNWRITTEN= -DWRITES_INPUT=
#   -DINFINITY= -DWORK= [-DRUNNER=]
include(${CMAKE_CURRENT_LIST_DIR}/../scripts/run_modhost.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../scripts/case_table.cmake)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
string(REPLACE "|" ";" runner "${RUNNER}")
set(W ${WORK})
function(check out)
  execute_process(COMMAND ${runner} ${CHECK} ${ARGN} RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_VARIABLE o)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "render_check ${ARGN}: exit ${rc}\n${o}${err}")
  endif()
  string(STRIP "${o}" o)
  set(${out} "${o}" PARENT_SCOPE)
endfunction()
# render(<name> args...): Warpel over the noise, '|' between the words of args; the file is <name>.wav.
function(render name)
  string(REPLACE "|" ";" args "${ARGN}")
  run_modhost(o err rc render ${WARPEL} -o ${W}/${name}.wav --in ${W}/noise24.wav --seconds 0.1 ${args})
  # Warpel keeps the buffer contract: the audit has nothing to say.
  if(NOT rc EQUAL 0 OR NOT err STREQUAL "" OR o MATCHES "warning")
    message(FATAL_ERROR "render ${name} ${ARGN}: exit ${rc}\n${o}${err}")
  endif()
  set(out "${o}" PARENT_SCOPE)
endfunction()
check(ignored inputs ${W})

# Levels: each pair of settings gives the same bytes, or other bytes ("differs").
# Curve's default text is "5": 5 V, the sample 0.5.
# Warpel clamps Curve at 5 V, where 50 V would give the same sound: the
# settings line shows what is fed. Fed as 0 or 5 V it would differ from Curve=-1.
set(levels
  default_curve   "--pin|Wake=10"                  "--pin|Wake=10|--pin|Curve=5"       same
  not_zero        "--pin|Wake=10"                  "--pin|Wake=10|--pin|Curve=-1"      differs
  bare_is_volts   "--pin|Wake=10|--pin|Curve=3"    "--pin|Wake=10|--pin|Curve=3V"      same
  spaced          "--pin|Wake=10|--pin|Curve=3 V"  "--pin|Wake=10|--pin|Curve=0.3s"    same
  sample          "--pin|Wake=10|--pin|Curve=0.3"  "--pin|Wake=10|--pin|Curve=0.3s"    differs
  negative        "--pin|Wake=10V|--pin|Squeeze=-2.5" "--pin|Wake=1s|--pin|Squeeze=-0.25 s" same
)
rows_of_part(levels 4 rows)
foreach(i ${rows})
  get_row(levels ${i} name first second want)
  render(${name}_a "${first}")
  render(${name}_b "${second}")
  file(SHA256 ${W}/${name}_a.wav a)
  file(SHA256 ${W}/${name}_b.wav b)
  if((want STREQUAL "same") AND NOT a STREQUAL b OR (want STREQUAL "differs") AND a STREQUAL b)
    message(SEND_ERROR "levels ${name}: '${first}' and '${second}' should give ${want} output")
  endif()
endforeach()
# The settings say volts and the sample they stand for.
render(shown "--pin|Wake=10|--pin|Squeeze=-2.5V")
if(NOT out MATCHES "\n  Curve +5 V \\(sample 0\\.5\\) \\(default\\)\n" OR NOT out MATCHES "\n  Squeeze +-2\\.5 V \\(sample -0\\.25\\)\n"
   OR NOT out MATCHES "\n  Wake +10 V \\(sample 1\\)\n")
  message(SEND_ERROR "the settings in volts:\n${out}")
endif()

# Wake static at 0: one block is shaped, then the part sleeps until the
# sound's end wakes it; its output holds the last sample it wrote.
run_modhost(out err rc render ${WARPEL} -o ${W}/sleepy.wav --in ${W}/noise24.wav --seconds 0.25)
if(NOT rc EQUAL 0 OR NOT out MATCHES "; asleep for 11255 samples from sample 256 \\(outputs held at their last sample\\)\n")
  message(SEND_ERROR "Warpel with Wake at 0: exit ${rc}\n${out}${err}")
endif()
check(ignored held ${W}/sleepy.wav 256 10007)

# A render in which nothing happened says so, and names what fed each input:
# an output that never moved, or one held by a sleep that lasted to the end.
# Each: arguments, what the warning says ("none": no warning at all).
set(quiet
  asleep_at_defaults "--seconds|0.1"
      "warning: Output never changed: -5 V \\(sample -0\\.5\\) for all 4800 samples, and the module slept from sample 256 to the end. inputs: Input is 0 V, Curve is 5 V, Squeeze is 0 V, Wake is 0 V\n$"
  awake_but_constant "--pin|Wake=10|--pin|Input=2.5|--seconds|0.1"
      "warning: Output never changed: -5 V \\(sample -0\\.5\\) for all 4800 samples. inputs: Input is 2\\.5 V, Curve is 5 V, Squeeze is 0 V, Wake is 10 V\n$"
  held_by_sleep "--in|${W}/noise24.wav|--seconds|0.1"
      "warning: Output held at [^\n]* V \\(sample [^\n]*\\) from sample 256 to the end: the module asked to sleep and stayed asleep. inputs: Input is [^\n]*/noise24\\.wav, Curve is 5 V, Squeeze is 0 V, Wake is 0 V\n$"
  streaming "--in|${W}/noise24.wav|--pin|Wake=10|--seconds|0.1" none
  # Woken again by the sound's end, it sleeps to the end once more.
  woken_then_asleep "--in|${W}/noise24.wav|--seconds|0.25" "warning: Output held at [^\n]* from sample 10496 to the end"
)
rows_of_part(quiet 3 rows)
foreach(i ${rows})
  get_row(quiet ${i} name args want)
  string(REPLACE "|" ";" args "${args}")
  run_modhost(out err rc render ${WARPEL} -o ${W}/quiet.wav ${args})
  string(REPLACE ";" "." out "${out}")
  if(NOT rc EQUAL 0 OR (want STREQUAL "none" AND out MATCHES "warning") OR (NOT want STREQUAL "none" AND NOT out MATCHES "${want}"))
    message(SEND_ERROR "quiet render ${name}: exit ${rc}, expected ${want}\n${out}${err}")
  endif()
endforeach()

# A typed level beyond the host's full scale is warned of with the settings;
# one within it is not, whatever the module's own documentation says.
set(ranges
  as_sample "--pin|Wake=10|--pin|Squeeze=-1.01s"
      "\nwarning: Squeeze -10\\.1 V \\(sample -1\\.01\\) is beyond the host's full scale"
  documented_only "--pin|Wake=10|--pin|Curve=7" none
  full_scale "--pin|Wake=10.5"
      "\nwarning: Wake 10\\.5 V \\(sample 1\\.05\\) is beyond the host's full scale of -10 V to 10 V \\(the sample -1 to 1\\)\n"
  at_the_edges "--pin|Wake=-10|--pin|Curve=-5|--pin|Squeeze=5V" none
)
rows_of_part(ranges 3 rows)
foreach(i ${rows})
  get_row(ranges ${i} name args want)
  string(REPLACE "|" ";" args "${args}")
  run_modhost(out err rc render ${WARPEL} -o ${W}/range.wav --in ${W}/noise24.wav --seconds 0.05 ${args})
  if(NOT rc EQUAL 0 OR (want STREQUAL "none" AND out MATCHES "warning") OR (NOT want STREQUAL "none" AND NOT out MATCHES "${want}"))
    message(SEND_ERROR "range ${name}: exit ${rc}, expected ${want}\n${out}${err}")
  endif()
endforeach()

# The buffer audit's findings end the report; a fault validate fails is exit 1,
# with the files written all the same. Each: library, what the warning says.
set(audits
  OUTSIDE      "Output: wrote sample 256, outside the range \\(offset 0, count 256, block size 256\\) \\(1 sample outside a range in the render\\)"
  UNWRITTEN    "Output: 1 of 256 samples left unwritten \\(offset 0, count 256, block size 256\\) \\(1 output sample in the render, written as 0\\)"
  WRITES_INPUT "an input buffer was changed: Input sample 0 \\(offset 0, count 256, block size 256\\)"
  INFINITY     "a non-finite output from finite inputs: Output sample 0 is inf \\(offset 0, count 256, block size 256\\)"
)
rows_of_part(audits 2 rows)
foreach(i ${rows})
  get_row(audits ${i} library warning)
  file(REMOVE ${W}/audit.wav)
  run_modhost(out err rc render ${${library}} -o ${W}/audit.wav --pin Input=3 --seconds 0.02)
  if(NOT rc EQUAL 1 OR NOT out MATCHES "\nwarning: ${warning}\n$" OR NOT EXISTS ${W}/audit.wav
     OR NOT err MATCHES "^modhost: render: [^\n]*: the module broke the buffer contract as modhost validate fails it \\(see the warnings\\)\n$")
    message(SEND_ERROR "the audit of ${library}: exit ${rc}, expected 1 and 'warning: ${warning}' last\n${out}${err}")
  endif()
endforeach()
# A denormal output is told, and the render stands.
run_modhost(out err rc render ${DENORMAL} -o ${W}/denormal.wav --pin Input=3 --seconds 0.02)
if(NOT rc EQUAL 0 OR NOT err STREQUAL ""
   OR NOT out MATCHES "\nwarning: a denormal output: Output sample 0 is 1e-40 \\(offset 0, count 256, block size 256\\)\n$")
  message(SEND_ERROR "a denormal output: exit ${rc}, expected 0 and the warning last\n${out}${err}")
endif()
# The clean module, and Warpel from NaN inputs (NaN out is no fault): not a word.
run_modhost(out err rc render ${GAIN} -o ${W}/clean.wav --in ${W}/noise24.wav --seconds 0.02)
if(NOT rc EQUAL 0 OR out MATCHES "warning" OR NOT err STREQUAL "")
  message(SEND_ERROR "the clean module: exit ${rc}\n${out}${err}")
endif()
# A NaN in, held at -5 V: the only word is that the output never moved.
run_modhost(out err rc render ${WARPEL} -o ${W}/nan_out.wav --in ${W}/nan.wav --pin Wake=10)
string(REGEX REPLACE "warning: Output never changed: -5 V [^\n]*\n" "" audit "${out}")
if(NOT rc EQUAL 0 OR audit STREQUAL out OR audit MATCHES "warning" OR NOT err STREQUAL "")
  message(SEND_ERROR "Warpel from NaN inputs: exit ${rc}\n${out}${err}")
endif()

# Each pin once: a second setting would silently win.
set(twice
  "--pin|Curve=1|--pin|Curve=2"            "--pin Curve: given twice"
  "--pin|Wake=10|--pin|Curve=1|--pin|Wake=1s" "--pin Wake: given twice"
  "--in|${W}/noise24.wav|--pin|Input=5"  "--pin Input: given twice \\(--in feeds it too\\)"
)
rows_of_part(twice 2 rows)
foreach(i ${rows})
  get_row(twice ${i} args want)
  string(REPLACE "|" ";" argv "${args}")
  run_modhost(out err rc render ${WARPEL} -o ${W}/twice.wav ${argv})
  if(NOT rc EQUAL 2 OR NOT err MATCHES "^modhost: render: ${want}\n$" OR EXISTS ${W}/twice.wav)
    message(SEND_ERROR "'${args}': exit ${rc}, expected 2 and '${want}'\n${err}")
  endif()
endforeach()

# The format follows the extension, among those this build writes; any other is refused with that list.
check(writable writable)
if(NOT writable MATCHES "^WAV \\(\\.wav\\), AIFF \\(\\.aiff, \\.aif\\)")
  message(SEND_ERROR "this build writes '${writable}', not WAV and AIFF")
endif()
string(REPLACE "." "\\." writable_pattern "${writable}")
string(REPLACE "(" "\\(" writable_pattern "${writable_pattern}")
string(REPLACE ")" "\\)" writable_pattern "${writable_pattern}")
set(formats sound.wav WAV sound.aiff AIFF sound.AIF AIFF sound.flac FLAC)
rows_of_part(formats 2 rows)
foreach(i ${rows})
  get_row(formats ${i} file format)
  run_modhost(out err rc render ${WARPEL} -o ${W}/${file} --pin Wake=10 --pin Input=20 --pin Squeeze=-5 --seconds 0.01)
  if(NOT writable MATCHES "${format} ")
    # Not in this build: refused, with what it writes.
    if(NOT rc EQUAL 2 OR NOT err STREQUAL "modhost: render: -o ${W}/${file}: ${format} is not in this build's libsndfile; this build writes ${writable}\n"
       OR EXISTS ${W}/${file})
      message(SEND_ERROR "${file} where this build has no ${format}: exit ${rc}\n${err}")
    endif()
    continue()
  endif()
  check(got format ${W}/${file})
  if(NOT rc EQUAL 0 OR NOT got STREQUAL format OR NOT out MATCHES "\nwrote [^\n]*${file}: 1 channel, [^\n]* ${format}, 48000 Hz, 480 samples\n")
    message(SEND_ERROR "${file}: exit ${rc}, a file of format '${got}', not ${format}\n${out}${err}")
  endif()
  # With Squeeze off an input of 20 V passes through as 2.0: FLAC's integers cannot hold it, and say so.
  if(format STREQUAL "FLAC" AND NOT out MATCHES "\nwarning: 480 samples outside -1 \\.\\.\\. 1 clipped in [^\n]*sound.flac: FLAC holds no more\n")
    message(SEND_ERROR "${file}: no word of clipping\n${out}")
  endif()
  if(NOT format STREQUAL "FLAC" AND out MATCHES "clipped")
    message(SEND_ERROR "${file}: clipping reported for a float format\n${out}")
  endif()
endforeach()
foreach(file sound.mp3 sound.ogg sound. sound.wav.txt)
  run_modhost(out err rc render ${WARPEL} -o ${W}/${file} --seconds 0.01)
  if(NOT rc EQUAL 2 OR EXISTS ${W}/${file} OR NOT err STREQUAL
     "modhost: render: -o ${W}/${file}: the extension names no sound format modhost writes; this build writes ${writable}\n")
    message(SEND_ERROR "${file}: exit ${rc}, expected 2 and the list '${writable}'\n${err}")
  endif()
endforeach()
# The published values' file gives way to the sound's extension: OUT.value.csv beside OUT.flac.
run_modhost(out err rc render ${SONDREL} -o ${W}/values.aiff --pin "Signal In=2.5V" --seconds 0.01)
file(READ ${W}/values.value.csv csv)
if(NOT rc EQUAL 0 OR NOT csv STREQUAL "sample,pin,value\n0,Value,2.5\n0,Value,2.5\n")
  message(SEND_ERROR "Sondrel at 2.5 V into values.aiff: exit ${rc}\n${csv}${out}${err}")
endif()
