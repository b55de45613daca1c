# add_version_resource(<target> FILE_NAME <file name> DESCRIPTION <text>)
#
# On Windows, gives the target a version resource: the project's version,
# the file's own name and what it is, from version.rc.in. Elsewhere it does
# nothing. The resource holds no time stamp and no path, so the file stays
# byte for byte the same from one build to the next.
include_guard(GLOBAL)
if(WIN32)
  enable_language(RC)
endif()
set(VERSION_RESOURCE_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/version.rc.in)
# The project's version in the four parts a resource gives it: 1.0.0 is 1.0.0.0.
set(VERSION_RESOURCE_NUMBER ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH})
if(PROJECT_VERSION_TWEAK STREQUAL "")
  string(APPEND VERSION_RESOURCE_NUMBER .0)
else()
  string(APPEND VERSION_RESOURCE_NUMBER .${PROJECT_VERSION_TWEAK})
endif()

function(add_version_resource target)
  if(NOT WIN32)
    return()
  endif()
  cmake_parse_arguments(VR "" "FILE_NAME;DESCRIPTION" "" ${ARGN})
  if(NOT VR_FILE_NAME OR NOT VR_DESCRIPTION)
    message(FATAL_ERROR "add_version_resource(${target}): FILE_NAME and DESCRIPTION are needed")
  endif()
  string(REPLACE "." "," VERSION_NUMBERS ${VERSION_RESOURCE_NUMBER})
  set(VERSION_TEXT "${PROJECT_VERSION}")
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(VERSION_FILE_TYPE 1)  # an application
  else()
    set(VERSION_FILE_TYPE 2)  # a library
  endif()
  set(VERSION_FILE_NAME "${VR_FILE_NAME}")
  string(REGEX REPLACE "\\.[^.]*$" "" VERSION_INTERNAL_NAME "${VR_FILE_NAME}")
  set(VERSION_DESCRIPTION "${VR_DESCRIPTION}")
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${VERSION_RESOURCE_TEMPLATE} ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  # For the tests, which compare what modhost reads with what went in.
  set_target_properties(${target} PROPERTIES VERSION_FILE_NAME "${VR_FILE_NAME}" VERSION_DESCRIPTION "${VR_DESCRIPTION}")
endfunction()
