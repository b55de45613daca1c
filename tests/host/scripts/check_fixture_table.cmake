# Every fixture library has its row in the README's table of broken fixtures.
#   -DREADME=<file> -DNAMES=<output name>|...
file(READ "${README}" readme)
string(REPLACE "|" ";" names "${NAMES}")
set(missing "")
foreach(name ${names})
  string(FIND "${readme}" "\n| `${name}` | " at)
  if(at EQUAL -1)
    list(APPEND missing ${name})
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "the README's fixture table has no row for: ${missing}")
endif()
