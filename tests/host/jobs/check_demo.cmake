# The demo as ./build makes it: its sound files open in a standard reader
# with the length, rate and channels they should have; the pictures parse.
#   -DDEMO=<scripts/demo> -DMAKE_SIGNALS= -DMODHOST= -DWARPEL= -DSONDREL= -DSNDFILE_INFO= -DXMLLINT= -DWORK=
file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND ${DEMO} ${WORK} ${MAKE_SIGNALS} ${MODHOST} ${WARPEL} ${SONDREL} RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "scripts/demo: exit ${rc}\n${err}")
endif()
foreach(name sweep ramp warpel-clean warpel-cubic-drive warpel-squeeze-pulses warpel-soft-clip)
  execute_process(COMMAND ${SNDFILE_INFO} ${WORK}/${name}.wav OUTPUT_VARIABLE info RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR NOT info MATCHES "\nSample Rate : 48000\nFrames +: 240000\nChannels +: 1\n")
    message(SEND_ERROR "${name}.wav as a standard reader sees it:\n${info}")
  endif()
endforeach()
file(GLOB pictures ${WORK}/*.svg)
execute_process(COMMAND ${XMLLINT} --noout ${pictures} RESULT_VARIABLE rc)
file(STRINGS ${WORK}/sondrel-ramp.value.csv csv)
list(LENGTH csv lines)
list(GET csv 0 header)
list(GET csv 3 third)
# The ramp steps by 0.02 a block of 4800 samples: one value a block, ten times the input.
if(NOT rc EQUAL 0 OR NOT header STREQUAL "sample,pin,value" OR NOT third STREQUAL "4800,Value,-4.8" OR NOT lines EQUAL 52)
  message(SEND_ERROR "the curves (xmllint ${rc}) or Sondrel's values (${lines} lines):\n${header}\n${third}")
endif()
