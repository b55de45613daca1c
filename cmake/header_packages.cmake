# {fmt} and CLI11, Debian's packages used header-only on both builds. The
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

header_package(fmt_headers fmt)
target_compile_definitions(fmt_headers INTERFACE FMT_HEADER_ONLY)
header_package(cli11_headers CLI)
