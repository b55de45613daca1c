# What a library does in its process cannot reach what modhost itself writes.
# PART=controls: its std::cout lines, terminal controls and all, are
# "library output:" lines on stderr with every control shown escaped; stdout
# is modhost's report alone. PART=files: a library that overwrites the files
# its process holds open for writing leaves render's WAV and curve's SVG as
# modhost wrote them.
#   -DMODHOST= -DLIBRARY= -DPART= -DWORK= [-DRUNNER=]
include(${CMAKE_CURRENT_LIST_DIR}/run_modhost.cmake)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

if(PART STREQUAL "controls")
  set(shown "FX_Gain debug: makeModule \\x1B[31m\\x9B2J\\u009B31m\\u009D0;title\\x07")
  run_modhost(out err rc info ${LIBRARY})
  string(REGEX REPLACE "\r\n" "\n" err "${err}")
  if(NOT rc EQUAL 0 OR NOT err STREQUAL "library output: ${shown}\n" OR NOT out MATCHES "^library ")
    message(FATAL_ERROR "expected the library's line shown escaped on stderr alone (exit ${rc}):\nstdout:\n${out}\nstderr:\n${err}")
  endif()
endif()

if(PART STREQUAL "files")
  run_modhost(out err rc render ${LIBRARY} -o ${WORK}/out.wav --seconds 0.1)
  file(READ ${WORK}/out.wav head LIMIT 12 HEX)
  if(NOT rc EQUAL 0 OR NOT head MATCHES "^52494646........57415645$")
    message(FATAL_ERROR "render: expected a WAV (RIFF ... WAVE), got '${head}' (exit ${rc}):\n${out}${err}")
  endif()
  run_modhost(out err rc curve ${LIBRARY} -o ${WORK}/out.svg --points 2)
  file(READ ${WORK}/out.svg svg LIMIT 64)
  if(NOT rc EQUAL 0 OR NOT svg MATCHES "^<\\?xml version")
    message(FATAL_ERROR "curve: expected an SVG, got '${svg}' (exit ${rc}):\n${out}${err}")
  endif()
endif()
