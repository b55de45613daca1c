# info_pin_rows(<file> <out>): the pin rows of a module's info-pins.txt, the
# pin table as modhost info prints it (lines starting with # aside), in the
# form check_info.cmake takes: rows between "^", cells between "|". A row
# that is not the pin it stands for by its list index, with all seven
# cells, stops the configure step at its line.
function(info_pin_rows file out)
  file(STRINGS ${file} lines)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
  set(rows "")
  set(index 0)
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    string(STRIP "${line}" line)
    if(line STREQUAL "" OR line MATCHES "^#" OR line MATCHES "^list  +host  ")
      continue()
    endif()
    string(REGEX REPLACE "   *" ";" cells "${line}")
    list(LENGTH cells count)
    if(line MATCHES "[|^]" OR NOT count EQUAL 7 OR NOT line MATCHES "^${index}  ")
      message(FATAL_ERROR "${file}:${number}: '${line}' is not pin ${index}'s row as modhost info prints it: "
                          "list index, host index, name, direction, datatype, default, flags, two spaces apart or more")
    endif()
    list(JOIN cells "|" row)
    list(APPEND rows "${row}")
    math(EXPR index "${index} + 1")
  endforeach()
  list(JOIN rows "^" rows)
  set(${out} "${rows}" PARENT_SCOPE)
endfunction()
