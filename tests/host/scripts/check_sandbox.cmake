# What a library's process cannot do to modhost, run by run, on a copy of the
# library of its own (so that no other run of it counts):
#   MODE=escapee  a process the library starts that would outlive modhost
#                 finds nothing to rewrite: the report stays modhost's, and
#                 nothing is left running a moment after it ends
#   MODE=INT|TERM|KILL  modhost ended by that signal while a child hangs:
#                 the usual status, and nothing left running
#   MODE=refused  namespaces refused: said once on stderr, the run as before
# With RUNNER (Windows under Wine, where SIGINT reaches modhost as Ctrl-C):
#   MODE=INT|KILL  as above, and after INT no temporary folder is left
#   -DMODHOST= -DLIBRARY= -DWORK= -DMODE= [-DRUNNER=]
include(${CMAKE_CURRENT_LIST_DIR}/run_modhost.cmake)
get_filename_component(name ${LIBRARY} NAME_WE)
get_filename_component(suffix ${LIBRARY} EXT)
set(copy ${WORK}/${name}_${MODE}${suffix})
file(MAKE_DIRECTORY ${WORK})
file(COPY_FILE ${LIBRARY} ${copy})

function(expect_nothing_left)
  get_filename_component(file ${copy} NAME)
  execute_process(COMMAND sh -c "grep -l -F '${file}' /proc/[0-9]*/maps 2>/dev/null" OUTPUT_VARIABLE left)
  if(NOT left STREQUAL "")
    message(FATAL_ERROR "processes with ${file} still run:\n${left}")
  endif()
endfunction()

if(RUNNER)
  # modhost runs through cmd, which gives it a temporary folder of this
  # test's own: Wine takes TMP from its registry, not from the environment.
  set(temporary ${WORK}/temporary_${MODE})
  file(REMOVE_RECURSE ${temporary})
  file(MAKE_DIRECTORY ${temporary})
  string(REPLACE "/" "\\" windows_temporary "Z:${temporary}")
  string(REPLACE "/" "\\" windows_modhost "Z:${MODHOST}")
  string(REPLACE "|" " " runner "${RUNNER}")
  get_filename_component(file ${copy} NAME)
  # Interrupted once the library is loaded in the child, well before its limit.
  string(CONFIGURE [=[
@runner@ cmd /c 'set TMP=@windows_temporary@&& set TEMP=@windows_temporary@&& @windows_modhost@ validate @copy@ --only lifecycle.full --timeout 60' >/dev/null 2>&1 &
started=$!
for i in $(seq 300); do
  grep -l -F '@file@' /proc/[0-9]*/maps 2>/dev/null | grep -q . && break
  sleep 0.1
done
# modhost: the process whose command line is the one cmd was given
export started_as='@windows_modhost@ validate @copy@ '
pid=$(ps -eo pid=,args= | awk '{ pid = $1; sub(/^ *[0-9]+ /, ""); if (index($0, ENVIRON["started_as"]) == 1) print pid }')
kill -@MODE@ $pid
wait $started
echo $?
]=] script @ONLY)
  execute_process(COMMAND sh -c "${script}" OUTPUT_VARIABLE rc OUTPUT_STRIP_TRAILING_WHITESPACE)
  # The status of a program ended by Ctrl-C, 0xC000013A, as Wine passes it on.
  if(MODE STREQUAL "INT" AND NOT rc EQUAL 58)
    message(FATAL_ERROR "expected status 58 (0xC000013A) after SIGINT, got ${rc}")
  endif()
  execute_process(COMMAND sleep 0.5)
  expect_nothing_left()
  file(GLOB left ${temporary}/*)
  if(MODE STREQUAL "INT" AND left)
    message(FATAL_ERROR "the child's temporary folder is left after SIGINT: ${left}")
  endif()
elseif(MODE STREQUAL "escapee")
  set(report ${WORK}/report.json)
  execute_process(COMMAND ${MODHOST} validate ${copy} --only lifecycle,buffers --json
                  OUTPUT_FILE ${report} ERROR_VARIABLE err RESULT_VARIABLE rc)
  # The escapee moves on every 20 ms: a second is long enough for it to act.
  execute_process(COMMAND sleep 1)
  expect_nothing_left()
  file(READ ${report} json)
  string(JSON passed ERROR_VARIABLE problem GET "${json}" libraries 0 passed)
  string(JSON library ERROR_VARIABLE problem2 GET "${json}" libraries 0 library)
  if(NOT rc EQUAL 1 OR problem OR problem2 OR passed OR NOT library STREQUAL copy)
    message(FATAL_ERROR "expected modhost's failing report (exit ${rc}):\n${json}${err}")
  endif()
elseif(MODE STREQUAL "refused")
  execute_process(COMMAND ${CMAKE_COMMAND} -E env MODHOST_NO_NAMESPACES=1 ${MODHOST} validate ${copy}
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  string(REGEX MATCHALL "modhost: no namespaces of its own for the library's process [^\n]*\n" told "${err}")
  list(LENGTH told times)
  if(NOT rc EQUAL 0 OR NOT times EQUAL 1 OR NOT out MATCHES ": PASS, ")
    message(FATAL_ERROR "expected a pass and one line on stderr (exit ${rc}, ${times} lines):\n${out}${err}")
  endif()
else()
  # A check that hangs, interrupted well before its limit.
  set(statuses INT 130 TERM 143 KILL 137)
  list(FIND statuses ${MODE} at)
  math(EXPR at "${at} + 1")
  list(GET statuses ${at} status)
  execute_process(COMMAND sh -c "'${MODHOST}' validate '${copy}' --only lifecycle.full --timeout 60 >/dev/null 2>&1 &
                                 pid=$!; sleep 1; kill -${MODE} $pid; wait $pid; echo $?"
                  OUTPUT_VARIABLE rc OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT rc EQUAL status)
    message(FATAL_ERROR "expected status ${status} after SIG${MODE}, got ${rc}")
  endif()
  # After SIGKILL the kernel ends the rest: its children end with their parent.
  if(MODE STREQUAL "KILL")
    execute_process(COMMAND sleep 0.5)
  endif()
  expect_nothing_left()
endif()
