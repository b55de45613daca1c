# The tests of a module built with the framework package (ModuleFrameworkConfig.cmake):
#
# add_module_tests(<name> REVISION <revision> SOURCES ... [LIBRARIES ...])
#   One GoogleTest program with the tests' support (tests/support/..., the
#   recording host and the part driver) and one ctest test that runs it
#   (under Wine on win32).
# add_module_validation(<module library target> [SEEDS <first> <last>])
#   modhost validate on the library at each seed (1 to 8 by default), one
#   ctest test each; a warning fails it as an error does.
#
# GoogleTest is found as usual (find_package(GTest CONFIG)); where it is
# not, on win32, it is built from Debian's sources in /usr/src/googletest.
include_guard(GLOBAL)
set(MODULE_MODHOST_RUNNER "${CMAKE_CROSSCOMPILING_EMULATOR}")
if(WIN32)
  set(MODULE_MODHOST "${MODULE_FRAMEWORK_ROOT}/dist/win32/modhost.exe" CACHE FILEPATH "modhost for this build")
else()
  set(MODULE_MODHOST "${MODULE_FRAMEWORK_ROOT}/dist/linux/modhost" CACHE FILEPATH "modhost for this build")
endif()

function(module_test_support)
  if(TARGET module_test_support)
    return()
  endif()
  find_package(GTest CONFIG QUIET)
  if(GTest_FOUND)
    set(gtest GTest::gtest_main GTest::gmock)
  elseif(WIN32 AND EXISTS /usr/src/googletest/CMakeLists.txt)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    set(gtest gtest_main gmock)
  else()
    message(FATAL_ERROR "GoogleTest is missing: install libgtest-dev and libgmock-dev, or give GTest_DIR")
  endif()
  add_library(module_test_support STATIC ${MODULE_FRAMEWORK_ROOT}/tests/support/recording_host.cpp)
  layer_include_folder(module_test_support PUBLIC ${PROJECT_BINARY_DIR}/test_include tests ${MODULE_FRAMEWORK_ROOT}/tests)
  target_link_libraries(module_test_support PUBLIC framework_abi ${gtest})
endfunction()

function(add_module_tests name)
  cmake_parse_arguments(MT "" "REVISION" "SOURCES;LIBRARIES" ${ARGN})
  require_framework_revision("add_module_tests(${name})" "${MT_REVISION}")
  module_test_support()
  add_executable(${name} ${MT_SOURCES})
  target_link_libraries(${name} PRIVATE framework_${MT_REVISION} ${MT_LIBRARIES} module_test_support)
  add_test(NAME ${name} COMMAND ${name})
endfunction()

function(add_module_validation target)
  cmake_parse_arguments(MV "" "" "SEEDS" ${ARGN})
  set(seeds 1 8)
  if(MV_SEEDS)
    set(seeds ${MV_SEEDS})
  endif()
  list(LENGTH seeds count)
  if(NOT count EQUAL 2)
    message(FATAL_ERROR "add_module_validation(${target}): SEEDS takes the first and the last seed")
  endif()
  list(GET seeds 0 first)
  list(GET seeds 1 last)
  if(NOT EXISTS "${MODULE_MODHOST}")
    message(FATAL_ERROR "add_module_validation(${target}): no modhost at ${MODULE_MODHOST}; set MODULE_MODHOST")
  endif()
  foreach(seed RANGE ${first} ${last})
    add_test(NAME validate.${target}.seed${seed}
      COMMAND ${MODULE_MODHOST_RUNNER} ${MODULE_MODHOST} validate --summary --seed ${seed} $<TARGET_FILE:${target}>)
    set_tests_properties(validate.${target}.seed${seed} PROPERTIES FAIL_REGULAR_EXPRESSION ": (WARN|FAIL),")
  endforeach()
endfunction()
