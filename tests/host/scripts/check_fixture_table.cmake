# Every fixture library has its row in the table of broken fixtures.
#   -DTABLE=<document holding the table> -DNAMES=<output name>|...
file(READ "${TABLE}" document)
string(REPLACE "|" ";" names "${NAMES}")
set(missing "")
foreach(name ${names})
  string(FIND "${document}" "\n| `${name}` | " at)
  if(at EQUAL -1)
    list(APPEND missing ${name})
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "the fixture table in ${TABLE} has no row for: ${missing}")
endif()
