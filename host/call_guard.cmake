# The host's call guard: the one piece of the host written in assembly, a
# static library of its own so that the host and the guard's tests link the
# same code. host/CMakeLists.txt includes this file; including it again is a
# no-op.
if(NOT TARGET call_guard)
  add_library(call_guard STATIC ${CMAKE_CURRENT_LIST_DIR}/call_guard.cpp)
  target_include_directories(call_guard PUBLIC ${PROJECT_SOURCE_DIR})
endif()
