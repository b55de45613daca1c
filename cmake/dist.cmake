# The release files: add_dist(<target> <file name>) makes the target a
# deliverable; add_dist_target() then defines `dist`, which writes each one
# stripped into DIST_DIR with its debug information in DIST_DIR/debug/
# (<file name>.debug). Only `dist` writes there; the build tree keeps the
# unstripped files that the tests use.
# Every build lists its deliverables (the tests strip them too); only a
# build with a DIST_DIR writes them out.
function(add_dist target file_name)
  set_property(GLOBAL APPEND PROPERTY DIST_FILES "${target}=${file_name}")
endfunction()

# add_dist_copy(<source file> <file name>): a file delivered as it is, beside
# the programs (the man page), with no debug information to split off.
function(add_dist_copy source file_name)
  set_property(GLOBAL APPEND PROPERTY DIST_COPIES "${source}=${file_name}")
endfunction()

function(add_dist_target)
  get_property(entries GLOBAL PROPERTY DIST_FILES)
  set(outputs "")
  if(NOT DIST_DIR)
    set(entries "")
  endif()
  foreach(entry ${entries})
    string(REPLACE "=" ";" pair "${entry}")
    list(GET pair 0 target)
    list(GET pair 1 name)
    set(output ${DIST_DIR}/${name})
    set(debug ${DIST_DIR}/debug/${name}.debug)
    add_custom_command(OUTPUT ${output} ${debug}
      COMMAND ${CMAKE_COMMAND} -DOBJCOPY=${CMAKE_OBJCOPY} -DINPUT=$<TARGET_FILE:${target}>
              -DOUTPUT=${output} -DDEBUG_FILE=${debug} -P ${PROJECT_SOURCE_DIR}/cmake/strip_release.cmake
      DEPENDS ${target} ${PROJECT_SOURCE_DIR}/cmake/strip_release.cmake
      COMMENT "Stripping ${name} into ${DIST_DIR}"
      VERBATIM)
    list(APPEND outputs ${output} ${debug})
  endforeach()
  get_property(copies GLOBAL PROPERTY DIST_COPIES)
  if(NOT DIST_DIR)
    set(copies "")
  endif()
  foreach(entry ${copies})
    string(REPLACE "=" ";" pair "${entry}")
    list(GET pair 0 source)
    list(GET pair 1 name)
    add_custom_command(OUTPUT ${DIST_DIR}/${name}
      COMMAND ${CMAKE_COMMAND} -E copy ${source} ${DIST_DIR}/${name}
      DEPENDS ${source}
      COMMENT "Copying ${name} into ${DIST_DIR}"
      VERBATIM)
    list(APPEND outputs ${DIST_DIR}/${name})
  endforeach()
  add_custom_target(dist DEPENDS ${outputs})
endfunction()
