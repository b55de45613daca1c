# What modhost reads and writes itself. PART=writes: a write that fails
# (/dev/full takes nothing) is one line and exit 2 on every command that
# writes, to stdout or to a file. PART=full_disk: the same on a file system
# that is full, a tmpfs mounted here (root only). PART=inputs: an input that
# is no regular file, or too large, is refused at once with one line, exit 1.
#   -DMODHOST= -DLIBRARY=<Warpel> -DGOLDEN=<its stored transcript> -DWORK= -DPART= [-DRUNNER=]
include(${CMAKE_CURRENT_LIST_DIR}/run_modhost.cmake)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
string(REPLACE "|" ";" runner "${RUNNER}")

# run_to(<stdout file or "-"> <args with '|'> <err> <rc>): LIB and GOLDEN in the args are replaced.
# A command that waits on an input ends at the time limit and fails.
function(run_to stdout args err rc)
  string(REPLACE "LIB" "${LIBRARY}" args "${args}")
  string(REPLACE "GOLDEN" "${GOLDEN}" args "${args}")
  string(REPLACE "|" ";" argv "${args}")
  if(stdout STREQUAL "-")
    set(to OUTPUT_QUIET)
  else()
    set(to OUTPUT_FILE ${stdout})
  endif()
  execute_process(COMMAND ${runner} ${MODHOST} ${argv} ${to} ERROR_VARIABLE e RESULT_VARIABLE r TIMEOUT 60)
  set(${err} "${e}" PARENT_SCOPE)
  set(${rc} "${r}" PARENT_SCOPE)
endfunction()

# expect_lines(<table> <rc>): each row is (stdout, args, the whole of stderr, a file that must not be left).
function(expect_lines table want_rc)
  list(LENGTH ${table} length)
  math(EXPR last "${length} - 1")
  foreach(i RANGE 0 ${last} 4)
    math(EXPR a "${i} + 1")
    math(EXPR l "${i} + 2")
    math(EXPR f "${i} + 3")
    list(GET ${table} ${i} stdout)
    list(GET ${table} ${a} args)
    list(GET ${table} ${l} line)
    list(GET ${table} ${f} forbidden)
    file(REMOVE ${WORK}/stdout.txt)
    run_to(${stdout} "${args}" err rc)
    if(NOT rc STREQUAL want_rc OR NOT err STREQUAL "modhost: ${line}\n")
      message(SEND_ERROR "'${args}' (stdout ${stdout}): expected exit ${want_rc} and 'modhost: ${line}', "
                         "got exit ${rc}:\n${err}")
    endif()
    if(NOT forbidden STREQUAL "-" AND EXISTS ${forbidden})
      message(SEND_ERROR "'${args}': left ${forbidden} behind")
    endif()
  endforeach()
endfunction()

if(PART STREQUAL "writes")
  set(stdout "cannot write to standard output: No space left on device")
  set(file "cannot write to /dev/full: No space left on device")
  set(only "validate|LIB|--only|exports.present")
  set(cases
    /dev/full "--help" "${stdout}" -
    /dev/full "--version" "${stdout}" -
    /dev/full "info|--help" "${stdout}" -
    /dev/full "info|LIB" "${stdout}" -
    /dev/full "info|LIB|--json" "${stdout}" -
    /dev/full "validate|--list" "${stdout}" -
    /dev/full "${only}" "${stdout}" -
    /dev/full "${only}|--json" "${stdout}" -
    /dev/full "${only}|--summary" "${stdout}" -
    /dev/full "${only}|--junit|${WORK}/junit.xml" "${stdout}" -
    - "${only}|--summary|--junit|/dev/full" "${file}" -
    /dev/full "render|LIB|-o|${WORK}/out.wav|--seconds|0.1" "${stdout}" -
    /dev/full "curve|LIB|-o|${WORK}/out.svg" "${stdout}" -
    - "curve|LIB|-o|/dev/full" "${file}" -
    /dev/full "trace|LIB" "${stdout}" -
    /dev/full "trace|LIB|--expect|GOLDEN" "${stdout}" -
    - "trace|LIB|-o|/dev/full" "${file}" -)
  expect_lines(cases 2)
  # A complaint that cannot be told still fails the run: exit 2, not the library's 1.
  execute_process(COMMAND ${runner} ${MODHOST} info ${WORK}/missing.so ERROR_FILE /dev/full RESULT_VARIABLE rc TIMEOUT 60)
  if(NOT rc EQUAL 2)
    message(SEND_ERROR "info with stderr on /dev/full: exit ${rc}")
  endif()
  # The WAV goes through libsndfile, whose words differ between builds; one line and exit 2 all the same.
  run_to(- "render|LIB|-o|/dev/full|--seconds|0.1" err rc)
  if(NOT rc EQUAL 2 OR NOT err MATCHES "^modhost: cannot write to /dev/full: [^\n]+\n$")
    message(SEND_ERROR "render -o /dev/full: exit ${rc}:\n${err}")
  endif()
endif()

if(PART STREQUAL "full_disk")
  set(full ${WORK}/full)
  file(MAKE_DIRECTORY ${full})
  execute_process(COMMAND mount -t tmpfs -o size=64k tmpfs ${full} RESULT_VARIABLE mounted ERROR_VARIABLE why)
  if(NOT mounted EQUAL 0)
    string(STRIP "${why}" why)
    string(REPLACE "\n" " " why "${why}")
    message(STATUS "SKIPPED: a full disk needs a tmpfs of its own, which only root can mount: ${why}")
    return()
  endif()
  # Every block taken: files can still be made, nothing written to them arrives.
  execute_process(COMMAND dd if=/dev/zero of=${full}/fill bs=4096 OUTPUT_QUIET ERROR_QUIET)
  set(nospace "No space left on device")
  set(cases
    ${full}/info.txt "info|LIB|--json" "cannot write to standard output: ${nospace}" -
    - "validate|LIB|--only|exports.present|--summary|--junit|${full}/junit.xml"
      "cannot write to ${full}/junit.xml: ${nospace}" ${full}/junit.xml
    - "curve|LIB|-o|${full}/out.svg" "cannot write to ${full}/out.svg: ${nospace}" ${full}/out.svg
    - "trace|LIB|-o|${full}/out.trace" "cannot write to ${full}/out.trace: ${nospace}" ${full}/out.trace)
  expect_lines(cases 2)
  # The WAV through libsndfile, in its words.
  run_to(- "render|LIB|-o|${full}/out.wav|--seconds|0.1" err rc)
  if(NOT rc EQUAL 2 OR NOT err MATCHES "^modhost: cannot write to [^\n]*out.wav: [^\n]+\n$")
    message(SEND_ERROR "render on a full disk: exit ${rc}:\n${err}")
  endif()
  execute_process(COMMAND umount ${full})
endif()

if(PART STREQUAL "inputs")
  set(fifo ${WORK}/fifo.wav)
  execute_process(COMMAND mkfifo ${fifo} RESULT_VARIABLE made)
  if(NOT made EQUAL 0)
    message(FATAL_ERROR "mkfifo ${fifo} failed")
  endif()
  set(odd "it is not a regular file (a FIFO, a device or a socket)")
  set(out ${WORK}/out.wav)
  set(cases
    - "info|${fifo}" "${fifo}: cannot read: ${odd}" -
    - "validate|${fifo}" "${fifo}: cannot read: ${odd}" -
    - "info|/dev/zero" "/dev/zero: cannot read: ${odd}" -
    - "render|${fifo}|-o|${out}" "${fifo}: not a loadable library: cannot read: ${odd}" ${out}
    - "curve|${fifo}|-o|${WORK}/out.svg" "${fifo}: not a loadable library: cannot read: ${odd}" ${WORK}/out.svg
    - "trace|${fifo}" "${fifo}: not a loadable library: cannot read: ${odd}" -
    - "render|LIB|-o|${out}|--in|${fifo}" "render: ${fifo}: ${odd}" ${out}
    - "render|LIB|-o|${out}|--pin|Curve=${fifo}" "render: ${fifo}: ${odd}" ${out}
    - "render|LIB|-o|${out}|--in|${WORK}" "render: ${WORK}: it is a directory" ${out}
    - "trace|LIB|--expect|${fifo}" "trace: ${fifo}: ${odd}" -
    - "trace|LIB|--expect|/dev/zero" "trace: /dev/zero: ${odd}" -
    - "trace|LIB|--expect|${WORK}" "trace: ${WORK}: it is a directory" -)
  # Sizes past the limits, as files with holes: nothing of them is read.
  find_program(truncate NAMES truncate)
  if(truncate)
    execute_process(COMMAND ${truncate} -s 64M ${WORK}/big.trace)
    file(APPEND ${WORK}/big.trace "x")
    execute_process(COMMAND ${truncate} -s 257M ${WORK}/big.so)
    list(APPEND cases
      - "trace|LIB|--expect|${WORK}/big.trace"
        "trace: ${WORK}/big.trace: larger than 64 MiB, more than any text modhost reads" -
      - "info|${WORK}/big.so" "${WORK}/big.so: not a module library: larger than 256 MiB" -)
  endif()
  expect_lines(cases 1)
endif()
