# The module framework as a CMake package, for a project of its own:
#
#   find_package(ModuleFramework CONFIG REQUIRED)
#
# gives add_module_library (module_library.cmake), the framework of each
# revision as framework_<revision> and framework_exports_<revision>, built in
# the calling project from the sources beside this folder, and the tests'
# part: add_module_tests and add_module_validation (module_tests.cmake).
# Configure with one of the toolchain files here: the interface is 32-bit.
include_guard(GLOBAL)
if(NOT CMAKE_SIZEOF_VOID_P EQUAL 4)
  message(FATAL_ERROR "ModuleFramework: the module interface is 32-bit; configure with "
                      "--toolchain ${CMAKE_CURRENT_LIST_DIR}/toolchain-linux-i386.cmake or toolchain-mingw-i686.cmake")
endif()
get_filename_component(MODULE_FRAMEWORK_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
include(${CMAKE_CURRENT_LIST_DIR}/include_layers.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/module_library.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/module_tests.cmake)

# Only what a module links is built.
add_subdirectory(${MODULE_FRAMEWORK_ROOT}/framework ${CMAKE_BINARY_DIR}/module_framework EXCLUDE_FROM_ALL)
# What the modules built here must share with ours, whatever the project sets:
# SSE scalar arithmetic without contraction (x87 excess precision or fused
# multiply-adds change results), position-independent code for the shared
# object, C++20 for the framework's headers.
target_compile_options(framework_abi INTERFACE -msse2 -mfpmath=sse -ffp-contract=off)
target_compile_features(framework_abi INTERFACE cxx_std_20)
set_property(TARGET framework_abi PROPERTY INTERFACE_POSITION_INDEPENDENT_CODE ON)
set(ModuleFramework_FOUND TRUE)
