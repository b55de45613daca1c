# Writes the release copy of one built file: stripped, with its debug
# information in a file of its own that the copy names by a debug link.
#   cmake -DOBJCOPY=<tool> -DINPUT=<built file> -DOUTPUT=<release file> -DDEBUG_FILE=<debug file> -P strip_release.cmake
# The link holds the debug file's name and checksum; gdb looks for that name
# beside the copy and in a .debug folder there, modhost also in debug/.
foreach(var OBJCOPY INPUT OUTPUT DEBUG_FILE)
  if(NOT ${var})
    message(FATAL_ERROR "strip_release: ${var} is not set")
  endif()
endforeach()
get_filename_component(debug_dir "${DEBUG_FILE}" DIRECTORY)
get_filename_component(output_dir "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${debug_dir}" "${output_dir}")

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "strip_release: ${ARGN} failed: ${err}")
  endif()
endfunction()

# objcopy stamps a PE file it writes with the time now unless told a time;
# zero, as the linker leaves it, so that the copy depends on the bytes alone.
set(ENV{SOURCE_DATE_EPOCH} 0)
run(${OBJCOPY} --only-keep-debug "${INPUT}" "${DEBUG_FILE}")
# Written beside the release file and renamed, so a failed step never leaves
# a half-written deliverable.
run(${OBJCOPY} --strip-unneeded "--add-gnu-debuglink=${DEBUG_FILE}" "${INPUT}" "${OUTPUT}.part")
file(RENAME "${OUTPUT}.part" "${OUTPUT}")
