# A table of cases in a list, a row of <width> elements each, shared out
# among several tests: -DPART=k -DPARTS=n takes every n-th row from the k-th.

# rows_of_part(<list> <width> <out> [<shift>]): the first index of each row
# of this part; a shift moves a second table's rows to other parts.
function(rows_of_part table width out)
  set(shift 0)
  if(ARGC GREATER 3)
    set(shift ${ARGV3})
  endif()
  set(part 0)
  set(parts 1)
  if(PARTS)
    set(part ${PART})
    set(parts ${PARTS})
  endif()
  list(LENGTH ${table} length)
  set(rows "")
  if(length GREATER 0)
    math(EXPR last "${length} - 1")
    foreach(i RANGE 0 ${last} ${width})
      math(EXPR mine "(${i} / ${width} + ${shift}) % ${parts}")
      if(mine EQUAL part)
        list(APPEND rows ${i})
      endif()
    endforeach()
  endif()
  set(${out} ${rows} PARENT_SCOPE)
endfunction()

# get_row(<list> <first> <var>...): the row of <list> from index <first>, an element into each <var>.
function(get_row table first)
  set(at ${first})
  foreach(var ${ARGN})
    list(GET ${table} ${at} value)
    set(${var} "${value}" PARENT_SCOPE)
    math(EXPR at "${at} + 1")
  endforeach()
endfunction()
