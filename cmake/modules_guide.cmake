# add_modules_guide(<frame>): GUIDE.txt of the modules archive, from <frame>
# and the guide.txt beside each delivered module, in the order of
# MODULE_LIBRARIES (compose_guide.cmake says what each holds). Every build
# requires the texts and keeps their <file>=<text> list, with generator
# expressions, in the global property MODULES_GUIDE; the win32 build, whose modules the archive holds,
# delivers the guide beside them.
function(add_modules_guide frame)
  get_property(libraries GLOBAL PROPERTY MODULE_LIBRARIES)
  set(modules "")
  set(depends ${frame} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/compose_guide.cmake)
  foreach(lib ${libraries})
    get_target_property(kind ${lib} MODULE_KIND)
    if(NOT kind STREQUAL "DELIVERED")
      continue()
    endif()
    get_target_property(folder ${lib} SOURCE_DIR)
    set(text ${folder}/guide.txt)
    if(NOT EXISTS ${text})
      file(RELATIVE_PATH shown ${PROJECT_SOURCE_DIR} ${folder})
      message(FATAL_ERROR "${shown} is delivered, so it needs guide.txt beside it: its section of the modules "
                          "archive's GUIDE.txt, as modules/warpel/guide.txt is Warpel's")
    endif()
    list(APPEND modules "$<TARGET_FILE_NAME:${lib}>=${text}")
    list(APPEND depends ${text})
  endforeach()
  list(JOIN modules "|" modules)
  set_property(GLOBAL PROPERTY MODULES_GUIDE "${modules}")
  if(NOT WIN32)
    return()
  endif()
  set(output ${PROJECT_BINARY_DIR}/GUIDE.txt)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DTEMPLATE=${frame} -DOUTPUT=${output} "-DMODULES=${modules}"
            -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/compose_guide.cmake
    DEPENDS ${depends}
    COMMENT "Putting GUIDE.txt together"
    VERBATIM)
  add_dist_copy(${output} GUIDE.txt)
endfunction()
