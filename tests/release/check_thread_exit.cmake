# Fails when one of FILES registers a destructor for a thread-local object.
# The 32-bit MinGW runtime calls such a destructor when the thread ends as a
# plain function, without `this` in ECX, so it frees whatever ECX holds then:
# a host that runs a module on threads of its own has its heap corrupted now
# and then. FOUND=1 turns it round: each file must register one.
string(REPLACE "|" ";" FILES "${FILES}")
set(registering "")
set(clean "")
foreach(file ${FILES})
  execute_process(COMMAND ${NM} ${file} OUTPUT_VARIABLE symbols ERROR_VARIABLE error RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${NM} ${file}: ${error}")
  endif()
  if(symbols MATCHES "__cxa_thread_atexit")
    list(APPEND registering ${file})
  else()
    list(APPEND clean ${file})
  endif()
endforeach()
if(FOUND AND clean)
  message(FATAL_ERROR "no destructor of a thread-local object found in: ${clean}")
elseif(NOT FOUND AND registering)
  message(FATAL_ERROR "a destructor of a thread-local object is registered (use a plain pointer or number) in: ${registering}")
endif()
