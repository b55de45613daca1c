# The command line of modhost: errors are one line and exit 2; the catalogue,
# selection, the seed, JSON and JUnit.
#   -DMODHOST= -DLIBRARY= -DWORK=<scratch directory> [-DRUNNER=]
include(${CMAKE_CURRENT_LIST_DIR}/run_modhost.cmake)
file(MAKE_DIRECTORY ${WORK})

# Usage errors, before anything runs: one line on stderr, nothing on stdout.
# A trailing '|' passes an empty last argument.
function(run_case out err rc args)
  string(REPLACE "|" ";" argv "${args}")
  if(NOT args MATCHES "\\|$")
    run_modhost(o e r ${argv})
  else()
    string(REPLACE "|" ";" runner "${RUNNER}")
    execute_process(COMMAND ${runner} ${MODHOST} ${argv} "" OUTPUT_VARIABLE o ERROR_VARIABLE e RESULT_VARIABLE r)
  endif()
  set(${out} "${o}" PARENT_SCOPE)
  set(${err} "${e}" PARENT_SCOPE)
  set(${rc} "${r}" PARENT_SCOPE)
endfunction()
set(lib "validate|${LIBRARY}")
foreach(args "" "frobnicate" "validate" "${lib}|--bogus" "info" "info|a|b"
             # A seed is plain decimal digits that fit 64 bits; anything else would run another seed.
             "${lib}|--seed|x" "${lib}|--seed|1e3" "${lib}|--seed|0x10" "${lib}|--seed|-1" "${lib}|--seed|"
             "${lib}|--seed|18446744073709551616" "${lib}|--seed=" "${lib}|--seed=0x10" "${lib}|--only="
             "${lib}|--timeout|inf" "${lib}|--timeout|1e300" "${lib}|--timeout|0" "${lib}|--timeout|-1"
             "${lib}|--timeout|nan" "${lib}|--timeout|3601"
             # Below a millisecond every check would time out, and the library would take the blame.
             "${lib}|--timeout|1e-300" "${lib}|--timeout|0.0009"
             "info|${LIBRARY}|--timeout|0" "info|${LIBRARY}|--timeout|3601" "info|${LIBRARY}|--timeout|"
             "${lib}|--only|nothing.matches" "${lib}|--only|" "${lib}|--only|," "${lib}|--skip|"
             "validate|--list|--only|nothing.matches" "validate|--list|--skip|*"
             # A report that cannot be written is refused before the run, not taken for the library's failure.
             "${lib}|--junit|" "${lib}|--junit|${WORK}/no-such-directory/junit.xml" "${lib}|--junit|${WORK}"
             # Options that cannot work together are refused, not ignored.
             "${lib}|--json|--summary" "${lib}|-q|--transcript" "${lib}|-q|--only-failed"
             "validate|--list|--transcript" "validate|--list|--seed|5" "${lib}|--max-time|0" "${lib}|--seed=")
  run_case(out err rc "${args}")
  string(REGEX MATCHALL "\n" lines "${err}")
  list(LENGTH lines count)
  if(args STREQUAL "")
    set(count 1)  # the usage text
  endif()
  if(NOT rc EQUAL 2 OR NOT count EQUAL 1 OR NOT out STREQUAL "")
    message(SEND_ERROR "'${args}': expected one line and exit 2, got exit ${rc}:\n${out}${err}")
  endif()
endforeach()
# What CLI11 cannot take is named as it was typed: an unknown option first,
# with the nearest name the command's help shows; an option without its
# value by the name typed, with what it needs. Each row: arguments, the line.
set(option_cases
  "validate|${LIBRARY}|--json|-o|report.json" "validate: unknown option -o\; validate's reports are --json (on standard output) and --junit FILE"
  "render|${LIBRARY}|--rat|44100" "render: unknown option --rat\; did you mean --rate?"
  "render|${LIBRARY}|-o|x.wav|--rat=44100" "render: unknown option --rat\; did you mean --rate?"
  "info|${LIBRARY}|-json" "info: unknown option -json\; did you mean --json?"
  "validate|${LIBRARY}|--memory|1G" "validate: unknown option --memory\; did you mean --memory-limit?"
  "validate|${LIBRARY}|--child-ru|x" "validate: unknown option --child-ru (see modhost validate --help)"
  "trace|${LIBRARY}|--bogus" "trace: unknown option --bogus (see modhost trace --help)"
  "info|${LIBRARY}|extra" "info: unexpected argument extra (see modhost info --help)"
  "render|${LIBRARY}|-o" "render: -o: needs a file name"
  "render|${LIBRARY}|--out" "render: --out: needs a file name"
  "curve|${LIBRARY}|--control" "curve: --control: needs PIN=L1,L2,..."
  "validate|${LIBRARY}|--seed=" "validate: --seed: needs a whole number from 0 to 18446744073709551615"
  "curve|${LIBRARY}|-o|c.png" "curve: -o c.png: the extension names no picture format curve writes\; it writes SVG (.svg) (see modhost curve --help)"
  "curve|${LIBRARY}|-o|${WORK}/curve.pdf" "curve: -o ${WORK}/curve.pdf: the extension names no picture format curve writes\; it writes SVG (.svg) (see modhost curve --help)")
# (A ';' in a row is written '\;'; list(GET) gives it back whole.)
list(LENGTH option_cases cells)
math(EXPR last "${cells} - 1")
foreach(at RANGE 0 ${last} 2)
  math(EXPR next "${at} + 1")
  list(GET option_cases ${at} args)
  list(GET option_cases ${next} line)
  run_case(out err rc "${args}")
  if(NOT rc EQUAL 2 OR NOT out STREQUAL "" OR NOT err STREQUAL "modhost: ${line}\n")
    message(SEND_ERROR "'${args}': expected exit 2 and 'modhost: ${line}', got exit ${rc}:\n${out}${err}")
  endif()
endforeach()

# A value may follow its option after '='.
run_modhost(out err rc validate ${LIBRARY} --only=exports.present --seed=7 --summary)
if(NOT rc EQUAL 0 OR NOT out MATCHES "^[^\n]*: PASS, 1 check: [^\n]*\\(seed 7\\)\n$")
  message(SEND_ERROR "--only=... --seed=7: exit ${rc}:\n${out}${err}")
endif()
# The longest limit is still accepted.
run_modhost(out err rc validate ${LIBRARY} --only exports.present --timeout 3600 --summary)
if(NOT rc EQUAL 0)
  message(SEND_ERROR "--timeout 3600: exit ${rc}:\n${out}${err}")
endif()
# Written data that never reaches the file is a failure too (every write to /dev/full fails, under Wine too).
if(EXISTS /dev/full)
  run_modhost(out err rc validate ${LIBRARY} --only exports.present --summary --junit /dev/full)
  if(NOT rc EQUAL 2 OR NOT err STREQUAL "modhost: cannot write to /dev/full: No space left on device\n")
    message(SEND_ERROR "--junit /dev/full: exit ${rc}:\n${err}")
  endif()
endif()

# Help for each command.
foreach(command info validate)
  run_modhost(out err rc ${command} --help)
  if(NOT rc EQUAL 0 OR NOT out MATCHES "^usage: modhost ${command}")
    message(SEND_ERROR "${command} --help: exit ${rc}:\n${out}${err}")
  endif()
endforeach()

# A path that cannot be read, or a library built for the other platform, is
# one line naming the path once and exit 1, from both commands, before any check.
if(WIN32_BUILD)
  set(other_platform ${OTHER_PLATFORM_LIBRARY} "this is a 32-bit Linux library: use the linux modhost")
else()
  set(other_platform ${OTHER_PLATFORM_LIBRARY} "this is a 32-bit Windows library: use the win32 modhost")
endif()
foreach(case "${WORK}/missing.so|cannot read: no such file" "${WORK}|cannot read: it is a directory"
             "${other_platform}")
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 path)
  list(GET case 1 why)
  foreach(command info validate)
    run_modhost(out err rc ${command} ${path})
    if(NOT rc EQUAL 1 OR NOT out STREQUAL "" OR NOT err STREQUAL "modhost: ${path}: ${why}\n")
      message(SEND_ERROR "${command} ${path}: exit ${rc}:\n${out}${err}")
    endif()
  endforeach()
endforeach()

# A report is never written over the library, however the path is spelt: exit 2, the library untouched.
get_filename_component(dir ${LIBRARY} DIRECTORY)
get_filename_component(name ${LIBRARY} NAME)
file(SHA256 ${LIBRARY} before)
foreach(junit ${LIBRARY} ${dir}/./${name})
  run_modhost(out err rc validate ${LIBRARY} --only exports.present --junit ${junit})
  file(SHA256 ${LIBRARY} after)
  if(NOT rc EQUAL 2 OR NOT out STREQUAL "" OR NOT err MATCHES "^modhost: validate: --junit names [^\n]*, a file modhost reads"
     OR NOT before STREQUAL after)
    message(SEND_ERROR "--junit ${junit}: exit ${rc}:\n${out}${err}")
  endif()
endforeach()

# The catalogue needs no library; selection narrows it.
run_modhost(all err rc validate --list)
run_modhost(some err rc validate --list --only "calling,description.module-*" --skip calling.x87-control)
string(REGEX MATCHALL "\n  [a-z0-9.-]+" all_names "\n${all}")
string(REGEX MATCHALL "\n  [a-z0-9.-]+" some_names "\n${some}")
list(LENGTH all_names all_count)
if(all_count LESS 40)
  message(SEND_ERROR "the catalogue lists only ${all_count} checks:\n${all}")
endif()
string(REPLACE "\n  " "" some_names "${some_names}")
string(REPLACE "\n  " "" expected "${all_names}")
list(FILTER expected INCLUDE REGEX "^(calling\\.|description\\.module-)")
list(REMOVE_ITEM expected calling.x87-control)
list(FIND expected description.module-zero zero)
list(FIND expected calling.stack-balance balance)
if(NOT some_names STREQUAL expected OR zero LESS 0 OR balance LESS 0)
  message(SEND_ERROR "--only/--skip selected: ${some_names}; expected ${expected}")
endif()

# The seed is printed, default or given, and the same seed gives the same run.
run_modhost(out err rc validate ${LIBRARY} --only blocks --seed 424242 --json --junit ${WORK}/junit.xml)
if(NOT rc EQUAL 0)
  message(SEND_ERROR "validate --json failed (${rc}):\n${out}${err}")
endif()
string(JSON seed GET "${out}" libraries 0 seed)
string(JSON count LENGTH "${out}" libraries 0 checks)
string(JSON first GET "${out}" libraries 0 checks 0 name)
string(JSON passed GET "${out}" libraries 0 passed)
if(NOT seed EQUAL 424242 OR NOT count EQUAL 5 OR NOT first STREQUAL "blocks.size-one" OR NOT passed STREQUAL "ON")
  message(SEND_ERROR "JSON: seed ${seed}, ${count} checks, first ${first}, passed ${passed}:\n${out}")
endif()
file(READ ${WORK}/junit.xml junit)
string(REGEX MATCHALL "<testcase " cases "${junit}")
list(LENGTH cases case_count)
if(NOT junit MATCHES "^<\\?xml" OR NOT case_count EQUAL 5 OR NOT junit MATCHES "<property name=\"seed\" value=\"424242\"/>")
  message(SEND_ERROR "JUnit:\n${junit}")
endif()
run_modhost(out err rc validate ${LIBRARY} --only exports.present)
if(NOT out MATCHES "\nseed 1\n" OR NOT out MATCHES "\\(seed 1\\)\n$")
  message(SEND_ERROR "the default seed is not printed:\n${out}")
endif()
# One summary format, every count in it, the noun after one count singular;
# -q is --summary, and every option takes "=value" too.
foreach(args "--only|exports.present|--summary" "--only|exports.present|-q" "--only=exports.present|--seed=1|-q")
  string(REPLACE "|" ";" argv "${args}")
  run_modhost(out err rc validate ${LIBRARY} ${argv})
  if(NOT rc EQUAL 0 OR NOT out MATCHES "^[^\n]*: PASS, 1 check: 1 pass, 0 warn, 0 skip, 0 fail, 0 crash, 0 timeout \\(seed 1\\)\n$")
    message(SEND_ERROR "${args}:\n${out}${err}")
  endif()
endforeach()
run_modhost(out err rc validate ${LIBRARY} --only=blocks.size-one --seed=5)
if(NOT rc EQUAL 0 OR NOT out MATCHES "\nseed 5\n" OR NOT out MATCHES "\\(seed 5\\)\n$")
  message(SEND_ERROR "--seed=5: exit ${rc}:\n${out}${err}")
endif()

# The version, the same after any command, and the reports name the tool,
# the library file's hash and the seed.
run_modhost(version err rc --version)
if(NOT rc EQUAL 0 OR NOT version MATCHES "^modhost [0-9]+\\.[0-9]+\\.[0-9]+ \\((Linux|Windows) i386\\)\n$")
  message(SEND_ERROR "--version: exit ${rc}:\n${version}${err}")
endif()
foreach(command info validate render curve trace)
  run_modhost(again err rc ${command} --version)
  if(NOT rc EQUAL 0 OR NOT again STREQUAL version OR NOT err STREQUAL "")
    message(SEND_ERROR "${command} --version: exit ${rc}:\n${again}${err}")
  endif()
endforeach()
string(STRIP "${version}" version)
file(SHA256 ${LIBRARY} sha256)
run_modhost(out err rc validate ${LIBRARY} --only exports.present --json --junit ${WORK}/named.xml)
string(JSON tool GET "${out}" tool)
string(JSON tool_version GET "${out}" version)
string(JSON build GET "${out}" build)
set(tool "${tool} ${tool_version} (${build})")
string(JSON hash GET "${out}" libraries 0 sha256)
file(READ ${WORK}/named.xml junit)
string(FIND "${junit}" "<property name=\"tool\" value=\"${version}\"/>" junit_tool)
string(FIND "${junit}" "<property name=\"sha256\" value=\"${sha256}\"/>" junit_hash)
if(NOT tool STREQUAL version OR NOT hash STREQUAL sha256 OR junit_tool EQUAL -1 OR junit_hash EQUAL -1)
  message(SEND_ERROR "the reports do not name ${version} and ${sha256}:\n${out}\n${junit}")
endif()

# The catalogue as JSON lists what the text lists.
run_modhost(listed err rc validate --list --json --only calling)
string(JSON listed_count ERROR_VARIABLE problem LENGTH "${listed}" checks)
run_modhost(text err rc validate --list --only calling)
string(REGEX MATCHALL "\n  calling\\." text_names "\n${text}")
list(LENGTH text_names text_count)
if(problem OR NOT listed_count EQUAL text_count OR text_count EQUAL 0)
  message(SEND_ERROR "--list --json (${problem}) lists ${listed_count}, the text ${text_count}:\n${listed}")
endif()

# --transcript with --json puts every call into the JSON.
run_modhost(out err rc validate ${LIBRARY} --only lifecycle.open-close --json --transcript)
string(JSON first_call ERROR_VARIABLE problem GET "${out}" libraries 0 checks 0 transcript 0)
if(problem OR NOT first_call MATCHES "^-> ")
  message(SEND_ERROR "--json --transcript has no transcript (${problem}):\n${out}")
endif()

# --only-failed leaves out what passed, not the counts.
run_modhost(out err rc validate ${LIBRARY} --only exports,description --only-failed)
if(NOT rc EQUAL 0 OR out MATCHES "\n  (pass|skip) " OR NOT out MATCHES ": PASS, [0-9]+ checks: [1-9][0-9]* pass,")
  message(SEND_ERROR "--only-failed: exit ${rc}:\n${out}${err}")
endif()
run_modhost(out err rc validate ${LIBRARY} --only exports --only-failed --json)
string(JSON listed_checks LENGTH "${out}" libraries 0 checks)
string(JSON passes GET "${out}" libraries 0 counts pass)
if(NOT listed_checks EQUAL 0 OR passes LESS 1)
  message(SEND_ERROR "--only-failed --json lists ${listed_checks} checks, counts ${passes} passes:\n${out}")
endif()

# Colour and a time per check only on a terminal, and never with NO_COLOR.
if(NOT RUNNER AND EXISTS /usr/bin/script)
  set(command "${MODHOST} validate ${LIBRARY} --only exports.present")
  execute_process(COMMAND /usr/bin/script -qec "${command}" /dev/null OUTPUT_VARIABLE tty)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env NO_COLOR=1 /usr/bin/script -qec "${command}" /dev/null OUTPUT_VARIABLE plain)
  run_modhost(piped err rc validate ${LIBRARY} --only exports.present)
  string(ASCII 27 escape)
  if(NOT tty MATCHES "${escape}\\[32mpass${escape}\\[0m +exports\\.present  \\([0-9.]+ s\\)"
     OR plain MATCHES "${escape}" OR NOT plain MATCHES "pass +exports\\.present  \\([0-9.]+ s\\)"
     OR piped MATCHES "${escape}" OR piped MATCHES " s\\)")
    message(SEND_ERROR "colour on a terminal:\n${tty}\nwith NO_COLOR:\n${plain}\npiped:\n${piped}")
  endif()
endif()
# The largest seed reaches the checks' processes and every report unchanged.
set(max 18446744073709551615)
run_modhost(out err rc validate ${LIBRARY} --only blocks.size-one --seed ${max})
if(NOT rc EQUAL 0 OR NOT out MATCHES "\nseed ${max}\n" OR NOT out MATCHES "\\(seed ${max}\\)\n$")
  message(SEND_ERROR "--seed ${max}: exit ${rc}:\n${out}${err}")
endif()
file(REMOVE ${WORK}/max.xml)
run_modhost(out err rc validate ${LIBRARY} --only blocks.size-one --seed ${max} --json --junit ${WORK}/max.xml)
set(junit "")
if(EXISTS ${WORK}/max.xml)
  file(READ ${WORK}/max.xml junit)
endif()
if(NOT rc EQUAL 0 OR NOT out MATCHES "\n +\"seed\": ${max},\n" OR NOT junit MATCHES "\"seed\" value=\"${max}\"")
  message(SEND_ERROR "--seed ${max} --json --junit: exit ${rc}:\n${out}${err}${junit}")
endif()

# Text in the reports: UTF-8 is kept as it is (here a path).
set(name "${WORK}/Grüße.so")
file(COPY_FILE ${LIBRARY} ${name})
run_modhost(out err rc validate ${name} --only exports.present --json)
string(JSON library GET "${out}" libraries 0 library)
if(NOT rc EQUAL 0 OR NOT library STREQUAL name)
  message(SEND_ERROR "JSON names '${library}', not '${name}':\n${out}")
endif()

# In one process the verdicts are the same; the transcript shows calls both ways.
run_modhost(out err rc validate ${LIBRARY} --only records,lifecycle.open-close --in-process --transcript)
if(NOT rc EQUAL 0 OR NOT out MATCHES "\n  pass +records\\.audio-image\n"
   OR NOT out MATCHES "\n      -> makeModule\\(" OR NOT out MATCHES "\n      <- HostOp::GetPinCount\\(")
  message(SEND_ERROR "--in-process --transcript: exit ${rc}:\n${out}${err}")
endif()
