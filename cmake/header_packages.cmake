# {fmt} and CLI11 from Debian's packages, their headers only, on both builds. The
# MinGW toolchain must not see /usr/include as a whole (its glibc headers
# would shadow the Windows ones), so each package gets a folder of its own
# holding only a link to its headers.
function(header_package target folder)
  if(TARGET ${target})
    return()
  endif()
  if(NOT EXISTS /usr/include/${folder})
    message(FATAL_ERROR "/usr/include/${folder} is missing; scripts/setup installs it")
  endif()
  set(root ${PROJECT_BINARY_DIR}/header_packages/${target})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK /usr/include/${folder} ${root}/${folder} SYMBOLIC)
  add_library(${target} INTERFACE)
  target_include_directories(${target} SYSTEM INTERFACE ${root})
endfunction()

# {fmt}'s compiled part is built once, in host/text (fmt_compiled.cpp).
header_package(fmt_headers fmt)
header_package(cli11_headers CLI)
