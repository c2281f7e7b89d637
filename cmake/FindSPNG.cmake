# Finds libspng and defines the imported target SPNG::spng.
#
#   list(APPEND CMAKE_MODULE_PATH ${PROJECT_SOURCE_DIR}/cmake)
#   find_package(SPNG 0.7 REQUIRED)
#   target_link_libraries(program PRIVATE SPNG::spng)
#
# On Linux this is the system's library (Debian's libspng-dev), found with the
# help of pkg-config when it is there. In the MinGW cross build it is the static
# library that .ci/build-libspng-mingw.sh installs, in the prefix given as
# -DSPNG_ROOT=PREFIX (or in the SPNG_ROOT environment variable).
#
# A static libspng needs two things from its consumers, which the target passes
# on: zlib on the link line, as libz.a and not the zlib1.dll import library next
# to it, so that the programs need no DLL; and SPNG_STATIC, without which spng.h
# declares every function dllimport on Windows.
#
# Sets SPNG_FOUND and SPNG_VERSION, and caches SPNG_INCLUDE_DIR, SPNG_LIBRARY
# and, for a static library, SPNG_ZLIB_LIBRARY.

if(NOT SPNG_ROOT AND DEFINED ENV{SPNG_ROOT})
  set(SPNG_ROOT "$ENV{SPNG_ROOT}")
endif()

if(SPNG_ROOT)
  # The cross toolchain looks for headers and libraries only below the MinGW
  # root (CMAKE_FIND_ROOT_PATH) and would move SPNG_ROOT below it as well. The
  # prefix is a directory on this machine, so it is searched as given, and alone.
  set(_spng_where PATHS "${SPNG_ROOT}" NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
else()
  # The host's pkg-config knows only the host's libraries.
  if(NOT CMAKE_CROSSCOMPILING)
    find_package(PkgConfig QUIET)
    if(PKG_CONFIG_FOUND)
      pkg_check_modules(PC_SPNG QUIET spng)
    endif()
  endif()
  set(_spng_where HINTS ${PC_SPNG_INCLUDE_DIRS} ${PC_SPNG_LIBRARY_DIRS})
endif()
find_path(SPNG_INCLUDE_DIR spng.h ${_spng_where} PATH_SUFFIXES include)
find_library(SPNG_LIBRARY NAMES spng spng_static ${_spng_where} PATH_SUFFIXES lib)
mark_as_advanced(SPNG_INCLUDE_DIR SPNG_LIBRARY)

if(SPNG_INCLUDE_DIR AND EXISTS "${SPNG_INCLUDE_DIR}/spng.h")
  file(STRINGS "${SPNG_INCLUDE_DIR}/spng.h" _spng_defines
       REGEX "^#define SPNG_VERSION_(MAJOR|MINOR|PATCH) +[0-9]+")
  foreach(_part MAJOR MINOR PATCH)
    string(REGEX REPLACE ".*#define SPNG_VERSION_${_part} +([0-9]+).*" "\\1"
           _spng_${_part} "${_spng_defines}")
  endforeach()
  set(SPNG_VERSION "${_spng_MAJOR}.${_spng_MINOR}.${_spng_PATCH}")
endif()

# An archive, not a shared library or an import library (.dll.a).
set(_spng_static OFF)
set(_spng_required SPNG_LIBRARY SPNG_INCLUDE_DIR)
if(SPNG_LIBRARY MATCHES "\\.a$" AND NOT SPNG_LIBRARY MATCHES "\\.dll\\.a$")
  set(_spng_static ON)
  # zlib is the toolchain's own (Debian's libz-mingw-w64-dev in the cross build),
  # so this search is the ordinary one.
  find_library(SPNG_ZLIB_LIBRARY NAMES libz.a)
  mark_as_advanced(SPNG_ZLIB_LIBRARY)
  list(APPEND _spng_required SPNG_ZLIB_LIBRARY)
endif()

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(SPNG REQUIRED_VARS ${_spng_required} VERSION_VAR SPNG_VERSION)

if(SPNG_FOUND AND NOT TARGET SPNG::spng)
  add_library(SPNG::spng UNKNOWN IMPORTED)
  set_target_properties(SPNG::spng PROPERTIES
    IMPORTED_LOCATION "${SPNG_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${SPNG_INCLUDE_DIR}")
  if(_spng_static)
    set(_spng_links "${SPNG_ZLIB_LIBRARY}")
    if(NOT WIN32)
      list(APPEND _spng_links m)
    endif()
    set_target_properties(SPNG::spng PROPERTIES
      INTERFACE_COMPILE_DEFINITIONS SPNG_STATIC
      INTERFACE_LINK_LIBRARIES "${_spng_links}")
  endif()
endif()
