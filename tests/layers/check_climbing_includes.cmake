# Runs the scan on a few sources and compares what it reports, line by line.
#   -DSCRIPT=<refuse_climbing_includes.cmake> -DWORK=<scratch folder>
file(REMOVE_RECURSE ${WORK})

# Every form of climbing, among includes that only look alike; the line
# numbers must survive brackets and semicolons before them.
file(WRITE ${WORK}/layer/climbs.cpp [=[
#include "layer/own.h"
#include "../checks/check.h"
// no include here
  #  include <a/../b.h>
#include "..name.h"
#include "a/...h"
#include "a/.."
#include "own.h"  // not "../own.h"
int table[2] = {1, 2}; char open = '[';
#include "../checks/check.h"
]=])
file(WRITE ${WORK}/layer/clean.h [=[
#pragma once
#include <vector>
#include "layer/own.h"
]=])

# run(<result> <output> <file>...): the scan over these files.
function(run result output)
  set(list ${WORK}/sources.txt)
  list(TRANSFORM ARGN PREPEND ${WORK}/)
  list(JOIN ARGN "\n" content)
  file(WRITE ${list} "${content}\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${WORK} -DSOURCES=${list} -P ${SCRIPT}
    RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(${result} ${code} PARENT_SCOPE)
  set(${output} "${out}${err}" PARENT_SCOPE)
endfunction()

run(code output layer/clean.h)
if(NOT code EQUAL 0 OR NOT output STREQUAL "")
  message(FATAL_ERROR "a source without climbing includes was refused (${code}):\n${output}")
endif()

run(code output layer/clean.h layer/climbs.cpp)
set(climbing 2 "#include \"../checks/check.h\"" 4 "#  include <a/../b.h>" 7 "#include \"a/..\""
             10 "#include \"../checks/check.h\"")
set(expected "")
list(LENGTH climbing length)
math(EXPR last "${length} - 1")
foreach(i RANGE 0 ${last} 2)
  math(EXPR j "${i} + 1")
  list(GET climbing ${i} line)
  list(GET climbing ${j} include)
  string(APPEND expected "layer/climbs.cpp:${line}: error: ${include} climbs out of its folder; "
                         "include a layer as its include folder spells it\n")
endforeach()
string(FIND "${output}" "${expected}" at)
if(code EQUAL 0 OR NOT at EQUAL 0 OR NOT output MATCHES "\n  4 include\\(s\\) climb out of their folder\n")
  message(FATAL_ERROR "expected exit code non-zero and, first,\n${expected}then the count; got ${code}:\n${output}")
endif()
