# Cross-build for Windows with mingw-w64. Always the -posix compilers: the
# -win32 ones of GCC 12 have no std::thread or std::mutex.
# KORVANE_TRIPLET is set by the per-target toolchain file that includes this.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${KORVANE_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KORVANE_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${KORVANE_TRIPLET}-windres)
set(CMAKE_AR ${KORVANE_TRIPLET}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${KORVANE_TRIPLET}-gcc-ranlib-posix CACHE FILEPATH "")

# Dependencies built by tools/bootstrap.sh, unless we are building them now.
set(_deps_cache "$ENV{KORVANE_DEPS_CACHE}")
if(NOT _deps_cache)
  set(_deps_cache /var/cache/korvane-deps)
endif()
set(KORVANE_DEPS_PREFIXES "")
if(NOT KORVANE_NO_DEPS AND EXISTS "${_deps_cache}/${KORVANE_TRIPLET}/prefixes.cmake")
  include("${_deps_cache}/${KORVANE_TRIPLET}/prefixes.cmake")
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KORVANE_NO_DEPS)

# The dependencies first: their zlib is the one to link, not mingw-w64's.
set(CMAKE_FIND_ROOT_PATH ${KORVANE_DEPS_PREFIXES} /usr/${KORVANE_TRIPLET})
set(CMAKE_PREFIX_PATH ${KORVANE_DEPS_PREFIXES})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# No DLL of ours or of a dependency beside the programs: -static for the
# run-time libraries, and zlib's static archive wherever a package config
# asks for ZLIB (curl's does; FindZLIB would pick the DLL import library).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(ZLIB_USE_STATIC_LIBS ON)
