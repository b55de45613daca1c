# Several libraries and seeds in one run: each library's report, the worst
# verdict as the exit status, a refused file one failing library among the
# others, and the runs in the JSON and as JUnit testsuites.
#   -DMODHOST= -DPASSING= -DFAILING= -DREFUSED= -DWORK= [-DRUNNER=]
include(${CMAKE_CURRENT_LIST_DIR}/run_modhost.cmake)
file(MAKE_DIRECTORY ${WORK})
set(only --only buffers.reads-outside)

# libraries (P passes, F fails, R is no library) | runs reported | exit | the last line | options
set(rows
  "P|3|0|^1 library at 3 seeds, 3 runs: 3 PASS, 0 FAIL, 0 INCOMPLETE, 0 refused$|--repeat|3"
  "P,F|2|1|^2 libraries: 1 PASS, 1 FAIL, 0 INCOMPLETE, 0 refused$"
  "P,R,F|2|1|^3 libraries: 1 PASS, 1 FAIL, 0 INCOMPLETE, 1 refused$|--summary"
  "R,P|1|1|^2 libraries: 1 PASS, 0 FAIL, 0 INCOMPLETE, 1 refused$"
  "F,P|4|1|^2 libraries at 2 seeds, 4 runs: 2 PASS, 2 FAIL, 0 INCOMPLETE, 0 refused$|--summary|--repeat|2"
  "P,P|4|0|^2 libraries at 2 seeds, 4 runs: 4 PASS, 0 FAIL, 0 INCOMPLETE, 0 refused$|--seed|7|--repeat|2")
foreach(row ${rows})
  string(REPLACE "|" ";" fields "${row}")
  list(POP_FRONT fields names runs code expected)
  string(REPLACE "," ";" names "${names}")
  set(libraries "")
  foreach(name ${names})
    if(name STREQUAL "P")
      list(APPEND libraries ${PASSING})
    elseif(name STREQUAL "F")
      list(APPEND libraries ${FAILING})
    else()
      list(APPEND libraries ${REFUSED})
    endif()
  endforeach()
  run_modhost(out err rc validate ${libraries} ${only} ${fields})
  string(REGEX REPLACE "\r?\n$" "" out "${out}")
  string(REGEX REPLACE "^.*\n" "" last "${out}")
  if(NOT rc EQUAL code OR NOT last MATCHES "${expected}")
    message(SEND_ERROR "row '${row}': expected exit ${code} and a last line matching '${expected}', got ${rc}:\n${out}\n${err}")
  endif()
  # Each run's usual summary line, in text and with --summary alike.
  string(REGEX MATCHALL "[^\n]*: (PASS|FAIL), 1 check: [^\n]*\\(seed [0-9]+\\)" lines "${out}")
  list(LENGTH lines found)
  if(NOT found EQUAL runs)
    message(SEND_ERROR "row '${row}': expected ${runs} summary lines of runs, found ${found}:\n${out}")
  endif()
  if(row MATCHES "R" AND NOT err MATCHES "modhost: ${REFUSED}: not a module library")
    message(SEND_ERROR "row '${row}': the refused file's line is missing:\n${err}")
  endif()
endforeach()

# The seeds run are the ones asked for, in turn.
run_modhost(out err rc validate ${PASSING} ${only} --seed 18446744073709551614 --repeat 2 --summary)
if(NOT rc EQUAL 0 OR NOT out MATCHES "seed 18446744073709551614\\)\r?\n[^\n]*seed 18446744073709551615\\)\r?\n")
  message(SEND_ERROR "expected seeds 18446744073709551614 and 18446744073709551615 (exit ${rc}):\n${out}${err}")
endif()
# Usage errors: a count that is none, and seeds beyond the last.
foreach(args "--repeat|0" "--repeat|x" "--repeat|" "--seed|18446744073709551615|--repeat|2" "--list|--repeat|2")
  string(REPLACE "|" ";" args "${args}")
  run_modhost(out err rc validate ${PASSING} ${only} ${args})
  if(NOT rc EQUAL 2)
    message(SEND_ERROR "validate ${args}: expected the usage error 2, got ${rc}:\n${out}${err}")
  endif()
endforeach()

# JSON: one object per run, the refused file's saying why, in "libraries";
# one run alone has the same shape.
run_modhost(out err rc validate ${PASSING} ${REFUSED} ${FAILING} ${only} --repeat 2 --json --junit ${WORK}/runs.xml)
string(JSON kind ERROR_VARIABLE problem TYPE "${out}" libraries)
string(JSON count ERROR_VARIABLE problem2 LENGTH "${out}" libraries)
if(NOT rc EQUAL 1 OR problem OR problem2 OR NOT kind STREQUAL "ARRAY" OR NOT count EQUAL 5)
  message(SEND_ERROR "expected a JSON list of 5 runs and exit 1 (${rc}, ${problem}${problem2}):\n${out}${err}")
else()
  # library index, seed (or the refusal), passed
  foreach(expect "0|1|ON" "1|2|ON" "2|refused|OFF" "3|1|OFF" "4|2|OFF")
    string(REPLACE "|" ";" expect "${expect}")
    list(GET expect 0 at)
    list(GET expect 1 seed)
    list(GET expect 2 passed)
    string(JSON got GET "${out}" libraries ${at} passed)
    if(seed STREQUAL "refused")
      string(JSON why ERROR_VARIABLE missing GET "${out}" libraries ${at} refused)
      if(missing OR NOT why MATCHES "^not a module library")
        message(SEND_ERROR "run ${at}: expected the refusal, got '${why}' (${missing})")
      endif()
    else()
      string(JSON gotSeed GET "${out}" libraries ${at} seed)
      if(NOT gotSeed EQUAL seed)
        message(SEND_ERROR "run ${at}: expected seed ${seed}, got ${gotSeed}")
      endif()
    endif()
    if(NOT got STREQUAL passed)
      message(SEND_ERROR "run ${at}: expected passed ${passed}, got ${got}")
    endif()
  endforeach()
endif()
file(READ ${WORK}/runs.xml xml)
string(REGEX MATCHALL "<testsuite name=\"[^\"]*\"" suites "${xml}")
list(LENGTH suites suiteCount)
if(NOT suiteCount EQUAL 5 OR NOT xml MATCHES "<testsuite name=\"[^\"]*seed 2\"" OR NOT xml MATCHES "type=\"refused\"")
  message(SEND_ERROR "expected one testsuite per library and seed, the refused file's an error:\n${xml}")
endif()
run_modhost(out err rc validate ${PASSING} ${only} --json)
string(JSON tool ERROR_VARIABLE problem GET "${out}" tool)
string(JSON count ERROR_VARIABLE problem2 LENGTH "${out}" libraries)
if(NOT rc EQUAL 0 OR problem OR problem2 OR NOT tool STREQUAL "modhost" OR NOT count EQUAL 1)
  message(SEND_ERROR "one library at one seed: expected the same shape, one run in it (${rc}, ${problem}${problem2}):\n${out}${err}")
endif()
