# add_version_resource(<target> FILE_NAME <file name> DESCRIPTION <text>
#     [VERSION <the file's own version, e.g. 2.0>] [COPYRIGHT <text>] [PRODUCT <text>])
#
# On Windows, gives the target a version resource from version.rc.in: the
# file's own version (the project's by default), the project's as the
# product version, the file's name and what it is. COPYRIGHT and PRODUCT
# default to VERSION_RESOURCE_COPYRIGHT and VERSION_RESOURCE_PRODUCT where
# the project sets them, else to no copyright and the project's name.
# Elsewhere it does nothing. The resource holds no time stamp and no path,
# so the file stays byte for byte the same from one build to the next.
include_guard(GLOBAL)
if(WIN32)
  enable_language(RC)
endif()
set(VERSION_RESOURCE_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/version.rc.in)

# version_resource_number(<out> <version>): the four parts a resource gives a
# version, missing ones zero: 2.0 is 2.0.0.0.
function(version_resource_number out version)
  if(NOT version MATCHES "^[0-9]+(\\.[0-9]+)?(\\.[0-9]+)?(\\.[0-9]+)?$")
    message(FATAL_ERROR "version '${version}' is not one to four numbers between dots")
  endif()
  string(REPLACE "." ";" parts "${version}")
  list(LENGTH parts count)
  while(count LESS 4)
    list(APPEND parts 0)
    math(EXPR count "${count} + 1")
  endwhile()
  list(JOIN parts "." number)
  set(${out} ${number} PARENT_SCOPE)
endfunction()

# The project's version in four parts, for the product (and for the tests).
if(NOT PROJECT_VERSION STREQUAL "")
  version_resource_number(VERSION_RESOURCE_NUMBER ${PROJECT_VERSION})
endif()

function(add_version_resource target)
  if(NOT WIN32)
    return()
  endif()
  cmake_parse_arguments(VR "" "FILE_NAME;DESCRIPTION;VERSION;COPYRIGHT;PRODUCT" "" ${ARGN})
  if(NOT VR_FILE_NAME OR NOT VR_DESCRIPTION)
    message(FATAL_ERROR "add_version_resource(${target}): FILE_NAME and DESCRIPTION are needed")
  endif()
  if(PROJECT_VERSION STREQUAL "")
    message(FATAL_ERROR "add_version_resource(${target}): the project has no VERSION, which is the product's")
  endif()
  if(NOT VR_VERSION)
    set(VR_VERSION ${PROJECT_VERSION})
  endif()
  if(NOT DEFINED VR_COPYRIGHT)
    set(VR_COPYRIGHT "${VERSION_RESOURCE_COPYRIGHT}")
  endif()
  if(NOT DEFINED VR_PRODUCT)
    set(VR_PRODUCT "${VERSION_RESOURCE_PRODUCT}")
    if(VR_PRODUCT STREQUAL "")
      set(VR_PRODUCT "${PROJECT_NAME}")
    endif()
  endif()
  version_resource_number(file_number ${VR_VERSION})
  version_resource_number(product_number ${PROJECT_VERSION})
  string(REPLACE "." "," VERSION_FILE_NUMBERS ${file_number})
  string(REPLACE "." "," VERSION_PRODUCT_NUMBERS ${product_number})
  set(VERSION_FILE_TEXT "${VR_VERSION}")
  set(VERSION_PRODUCT_TEXT "${PROJECT_VERSION}")
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(VERSION_FILE_TYPE 1)  # an application
  else()
    set(VERSION_FILE_TYPE 2)  # a library
  endif()
  set(VERSION_FILE_NAME "${VR_FILE_NAME}")
  string(REGEX REPLACE "\\.[^.]*$" "" VERSION_INTERNAL_NAME "${VR_FILE_NAME}")
  # The resource compiler reads C strings: a quote or a backslash would end
  # or bend one.
  foreach(text DESCRIPTION COPYRIGHT PRODUCT)
    string(REPLACE "\\" "\\\\" escaped "${VR_${text}}")
    string(REPLACE "\"" "\"\"" escaped "${escaped}")
    set(VERSION_${text} "${escaped}")
  endforeach()
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${VERSION_RESOURCE_TEMPLATE} ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  # For the tests, which compare what modhost reads with what went in.
  set_target_properties(${target} PROPERTIES
    VERSION_FILE_NAME "${VR_FILE_NAME}" VERSION_DESCRIPTION "${VR_DESCRIPTION}"
    VERSION_FILE_NUMBER ${file_number} VERSION_FILE_TEXT "${VR_VERSION}"
    VERSION_COPYRIGHT "${VR_COPYRIGHT}" VERSION_PRODUCT "${VR_PRODUCT}")
endfunction()
