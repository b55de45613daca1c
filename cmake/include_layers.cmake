# The layers' include folders.
#
# A layer's headers are reachable only through an include folder of its own
# in the build tree, holding a single link to the layer's folder; a target
# sees the include folders of what it links and nothing more. So an include
# of a layer the target does not link does not resolve.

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
