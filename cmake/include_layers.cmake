# The layers' include folders, and the one include that would get past them.
#
# A layer's headers are reachable only through an include folder of its own
# in the build tree, holding a single link to the layer's folder; a target
# sees the include folders of what it links and nothing more. So an include
# of a layer the target does not link does not resolve.
#
# ".." escapes that: from a source file, and from a header found through a
# link too (the system resolves ".." from where the link points), it leads
# into the real tree. So the build refuses every include with ".." in its
# path, in the project's sources wherever they lie.

# layer_include_folder(<target> <PUBLIC|PRIVATE|INTERFACE> <root> <spelling> [<folder>])
# Makes <root> an include folder holding one link, <root>/<spelling>, to
# <folder> (by default the current source folder), and gives it to <target>:
# <folder>'s headers are then reachable as "<spelling>/..." and nothing else
# of the tree is.
function(layer_include_folder target scope root spelling)
  set(folder ${CMAKE_CURRENT_SOURCE_DIR})
  if(ARGC GREATER 4)
    set(folder ${ARGV4})
  endif()
  cmake_path(GET spelling PARENT_PATH parent)
  file(MAKE_DIRECTORY ${root}/${parent})
  file(CREATE_LINK ${folder} ${root}/${spelling} SYMBOLIC)
  target_include_directories(${target} ${scope} ${root})
endfunction()

# The project's own sources: every folder at the top of the tree but the
# build trees and what ./build delivers.
function(project_sources out)
  file(GLOB folders LIST_DIRECTORIES true RELATIVE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/*)
  set(patterns "")
  foreach(folder ${folders})
    set(top ${PROJECT_SOURCE_DIR}/${folder})
    cmake_path(IS_PREFIX top "${PROJECT_BINARY_DIR}" holds_build)
    if(IS_DIRECTORY ${PROJECT_SOURCE_DIR}/${folder} AND NOT folder MATCHES "^(\\.|out$|dist$)" AND NOT holds_build)
      foreach(suffix h hpp c cc cpp S)
        list(APPEND patterns ${PROJECT_SOURCE_DIR}/${folder}/*.${suffix})
      endforeach()
    endif()
  endforeach()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${patterns})
  list(SORT sources)
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

# climbing_includes: a target that reads every source again whenever one
# changes, or one is added, and fails at an include that climbs. Every
# compiled target of the project waits for it (see below), so neither a
# build of one target nor a stale build tree gets past it.
function(add_climbing_includes_check)
  project_sources(sources)
  set(work ${PROJECT_BINARY_DIR}/climbing_includes)
  set(list ${work}/sources.txt)
  set(stamp ${work}/checked)
  list(JOIN sources "\n" content)
  file(GENERATE OUTPUT ${list} CONTENT "${content}\n")
  set(script ${PROJECT_SOURCE_DIR}/cmake/refuse_climbing_includes.cmake)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR} -DSOURCES=${list} -P ${script}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${sources} ${list} ${script}
    COMMENT "Looking for includes that climb out of their folder"
    VERBATIM)
  add_custom_target(climbing_includes ALL DEPENDS ${stamp})
  cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL wait_for_climbing_includes ${PROJECT_SOURCE_DIR})
endfunction()

# Run once the whole tree is read (the fuzz build's early return() included):
# every compiled target defined in <dir> or below it, in the project's own
# sources, waits for climbing_includes.
function(wait_for_climbing_includes dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    get_target_property(source_dir ${target} SOURCE_DIR)
    cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${source_dir}" ours)
    cmake_path(IS_PREFIX PROJECT_BINARY_DIR "${source_dir}" built)
    string(FIND "${source_dir}/" "${PROJECT_SOURCE_DIR}/out/" under_out)
    if(ours AND NOT built AND NOT under_out EQUAL 0
       AND type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      add_dependencies(${target} climbing_includes)
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir ${subdirs})
    wait_for_climbing_includes(${subdir})
  endforeach()
endfunction()
