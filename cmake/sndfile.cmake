# libsndfile as the target SndFile::sndfile: Debian's for the linux builds,
# the one scripts/setup compiles from Debian's source for win32.
if(WIN32)
  set(SNDFILE_WIN32_PREFIX "${PROJECT_SOURCE_DIR}/out/deps/sndfile-win32" CACHE PATH
      "Where scripts/setup installs libsndfile for the win32 build")
  if(NOT EXISTS "${SNDFILE_WIN32_PREFIX}/lib/libsndfile.a")
    message(FATAL_ERROR "libsndfile for win32 is missing in ${SNDFILE_WIN32_PREFIX}; run scripts/setup")
  endif()
  add_library(SndFile::sndfile STATIC IMPORTED GLOBAL)
  set_target_properties(SndFile::sndfile PROPERTIES
    IMPORTED_LOCATION "${SNDFILE_WIN32_PREFIX}/lib/libsndfile.a"
    INTERFACE_INCLUDE_DIRECTORIES "${SNDFILE_WIN32_PREFIX}/include")
else()
  find_library(SNDFILE_LIBRARY sndfile REQUIRED)
  find_path(SNDFILE_INCLUDE_DIR sndfile.h REQUIRED)
  add_library(SndFile::sndfile UNKNOWN IMPORTED GLOBAL)
  set_target_properties(SndFile::sndfile PROPERTIES
    IMPORTED_LOCATION "${SNDFILE_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${SNDFILE_INCLUDE_DIR}")
endif()
