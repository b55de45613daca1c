# add_module_library(<target>
#     REVISION <current|earlier>              the framework revision, by its name
#     SOURCES <module sources and its library binding>
#     [OUTPUT_NAME <file name without suffix>] e.g. KV_Sondrel; the target's name by default
#     [SUFFIX <.sem|.sep|...>]                 suffix of the Windows file; .sem by default
#     [EXPORT_NAME <name>]                     name in the export directory; Module<suffix> by default
#     [DESCRIPTION <text>]                     what the file is, for its version resource; deliverables need it
#     [VERSION <version>]                      the file's own version, e.g. 2.0; the project's by default
#     [COPYRIGHT <text>] [PRODUCT <text>]      for the version resource (add_version_resource)
#     [LIBRARIES <static libraries with the module's code>]
#     [NO_DIST]                                not a deliverable: no copy in dist/
#     [FIXTURE]                                a test fixture: no dist, no export check
#     [EXTRA_EXPORTS <name>...]                further exports, for fixtures only
#     [OWN_EXPORTS])                           the sources define the two exports, for fixtures only
#
# Builds one module library: the module's sources, the framework of the given
# revision and the two exports. On Windows the export table holds exactly
# getModuleProperties (ordinal 1) and makeModule (ordinal 2); on Linux the
# shared object exports the same two names and nothing else. A deliverable
# carries a version resource on Windows. Its own files are found beside this
# one, so that any project can include it.
include(${CMAKE_CURRENT_LIST_DIR}/version_resource.cmake)
set(MODULE_EXPORTS_MAP ${CMAKE_CURRENT_LIST_DIR}/module_exports.map)

# require_framework_revision(<who> <revision>): stops the configure step at a
# revision the framework is not built in (framework/CMakeLists.txt), rather
# than at a link against a framework that does not exist.
function(require_framework_revision who revision)
  get_property(revisions GLOBAL PROPERTY FRAMEWORK_REVISIONS)
  if(NOT revision IN_LIST revisions)
    list(JOIN revisions ", " known)
    message(FATAL_ERROR "${who}: REVISION '${revision}' is none of the framework's revisions (${known})")
  endif()
endfunction()

function(add_module_library target)
  cmake_parse_arguments(ML "NO_DIST;FIXTURE;OWN_EXPORTS"
    "OUTPUT_NAME;SUFFIX;EXPORT_NAME;REVISION;DESCRIPTION;VERSION;COPYRIGHT;PRODUCT" "SOURCES;LIBRARIES;EXTRA_EXPORTS" ${ARGN})
  require_framework_revision("add_module_library(${target})" "${ML_REVISION}")
  if(NOT ML_OUTPUT_NAME)
    set(ML_OUTPUT_NAME ${target})
  endif()
  if(NOT ML_SUFFIX)
    set(ML_SUFFIX .sem)
  endif()
  if(NOT ML_EXPORT_NAME)
    set(ML_EXPORT_NAME Module${ML_SUFFIX})
  endif()
  if(FUZZ)
    # The library's objects for a fuzz target to link, under the same name,
    # so whatever else the module's CMake does to its target still applies.
    # The exports' objects go to whatever links it: objects of an object
    # library reach only the targets linking that library directly.
    add_library(${target} OBJECT ${ML_SOURCES})
    set_target_properties(${target} PROPERTIES UNITY_BUILD OFF)
    target_link_libraries(${target} PUBLIC ${ML_LIBRARIES} framework_${ML_REVISION}
                          INTERFACE $<TARGET_OBJECTS:framework_exports_${ML_REVISION}>)
    add_dependencies(${target} framework_exports_${ML_REVISION})
    set_property(GLOBAL APPEND PROPERTY MODULE_LIBRARIES ${target})
    return()
  endif()
  # A module folder's kind from MODULE_LIBRARIES: an example is never shipped.
  if(MODULE_KIND STREQUAL "EXAMPLE")
    set(ML_NO_DIST TRUE)
  endif()
  add_library(${target} SHARED ${ML_SOURCES})
  # A library is built file by file and with the build's own flags, as it
  # ships, wherever it is declared.
  set_target_properties(${target} PROPERTIES UNITY_BUILD OFF BUILD_AS_SHIPPED ON)
  if(ML_OWN_EXPORTS)
    target_link_libraries(${target} PRIVATE ${ML_LIBRARIES} framework_${ML_REVISION})
  else()
    target_link_libraries(${target} PRIVATE ${ML_LIBRARIES} framework_exports_${ML_REVISION})
  endif()
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    OUTPUT_NAME ${ML_OUTPUT_NAME}
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  if(WIN32)
    set(def ${CMAKE_CURRENT_BINARY_DIR}/${target}.def)
    set(extra "")
    foreach(name ${ML_EXTRA_EXPORTS})
      string(APPEND extra "  ${name}\n")
    endforeach()
    file(WRITE ${def}
      "LIBRARY \"${ML_EXPORT_NAME}\"\nEXPORTS\n  getModuleProperties @1\n  makeModule @2\n${extra}")
    target_sources(${target} PRIVATE ${def})
    set_target_properties(${target} PROPERTIES SUFFIX ${ML_SUFFIX})
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  else()
    set(map ${MODULE_EXPORTS_MAP})
    if(ML_EXTRA_EXPORTS)
      set(map ${CMAKE_CURRENT_BINARY_DIR}/${target}.map)
      list(JOIN ML_EXTRA_EXPORTS "; " extra)
      file(WRITE ${map} "{\n  global: getModuleProperties; makeModule; ${extra};\n  local: *;\n};\n")
    endif()
    set_target_properties(${target} PROPERTIES SUFFIX .so LINK_DEPENDS ${map})
    target_link_options(${target} PRIVATE -Wl,--version-script=${map} -Wl,--no-undefined)
    if(NOT SANITIZE)
      target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
    endif()
  endif()
  if(NOT ML_NO_DIST AND NOT ML_FIXTURE)
    if(NOT ML_DESCRIPTION)
      message(FATAL_ERROR "add_module_library(${target}): a deliverable needs a DESCRIPTION")
    endif()
    set(resource FILE_NAME ${ML_OUTPUT_NAME}${ML_SUFFIX} DESCRIPTION "${ML_DESCRIPTION}")
    foreach(option VERSION COPYRIGHT PRODUCT)
      if(DEFINED ML_${option})
        list(APPEND resource ${option} "${ML_${option}}")
      endif()
    endforeach()
    add_version_resource(${target} ${resource})
    # A project of its own has no release of ours to join.
    if(COMMAND add_dist)
      if(WIN32)
        add_dist(${target} ${ML_OUTPUT_NAME}${ML_SUFFIX})
      else()
        add_dist(${target} ${ML_OUTPUT_NAME}.so)
      endif()
    endif()
  endif()
  if(NOT ML_FIXTURE)
    set_property(GLOBAL APPEND PROPERTY MODULE_LIBRARIES ${target})
  endif()
  set_property(TARGET ${target} PROPERTY MODULE_EXPORT_NAME ${ML_EXPORT_NAME})
  if(MODULE_KIND)
    set_property(TARGET ${target} PROPERTY MODULE_KIND ${MODULE_KIND})
  endif()
endfunction()

# add_module_folders(<list variable>): adds each folder of the list, read as
# <folder> <DELIVERED|EXAMPLE> pairs; add_module_library marks the libraries
# made there with their kind. The names of the delivered files go to
# delivered-modules.txt in the build tree, one a line, for ./build.
function(add_module_folders list)
  set(entries ${${list}})
  list(LENGTH entries length)
  math(EXPR odd "${length} % 2")
  if(odd)
    message(FATAL_ERROR "${list}: each folder needs its kind, DELIVERED or EXAMPLE")
  endif()
  set(delivered "")
  while(entries)
    list(POP_FRONT entries folder MODULE_KIND)
    if(NOT MODULE_KIND MATCHES "^(DELIVERED|EXAMPLE)$")
      message(FATAL_ERROR "${list}: ${folder} is '${MODULE_KIND}', neither DELIVERED nor EXAMPLE")
    endif()
    get_property(before GLOBAL PROPERTY MODULE_LIBRARIES)
    add_subdirectory(${PROJECT_SOURCE_DIR}/${folder} ${PROJECT_BINARY_DIR}/${folder})
    set_property(GLOBAL APPEND PROPERTY MODULE_FOLDERS ${folder})
    get_property(after GLOBAL PROPERTY MODULE_LIBRARIES)
    list(REMOVE_ITEM after ${before} "")
    if(NOT after)
      message(FATAL_ERROR "${list}: ${folder} makes no add_module_library")
    endif()
    if(MODULE_KIND STREQUAL "DELIVERED" AND NOT FUZZ)
      foreach(lib ${after})
        list(APPEND delivered "$<TARGET_FILE_NAME:${lib}>")
      endforeach()
    endif()
  endwhile()
  file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/delivered-modules.txt CONTENT "$<JOIN:${delivered},\n>\n")
endfunction()
