# velkard::blas: a BLAS whose integer arguments have the width of Index,
# 64 bits on 64-bit targets and 32 bits on 32-bit targets, chosen by
# VELKARD_BLAS:
#   openblas-serial  64-bit Linux, the default: the single-threaded OpenBLAS
#              with 64-bit integers (libopenblas64-serial-dev), whatever
#              Debian's alternatives make of libopenblas64.so.0
#   openblas   64-bit Linux: the OpenBLAS with 64-bit integers that the
#              alternatives select (libopenblas64-dev; threaded by default)
#   reference  64-bit Linux: the reference BLAS with 64-bit integers
#              (libblas64-dev); 32-bit Linux: the reference BLAS
#              (libblas-dev:i386)
#   static     any target: the five routines of the reference BLAS, compiled
#              from source into a static library (reference-blas.cmake);
#              Windows' default
# VELKARD_BLAS_LIBRARY names any other library instead.
#
# Shared libraries are bound at run time by their soname. The serial
# OpenBLAS and the 64-bit reference BLAS share their sonames with other
# providers (libopenblas64.so.0, libblas64.so.3), so programs of the build
# carry a run path to their folder and the loader takes them, not another
# provider of the same soname.
#
# velkard::blas_private is what libvelkard.so links. With openblas-serial it
# is the static archive of the serial OpenBLAS, linked in with its symbols
# kept local: the library then binds its BLAS calls at link time, needs no
# BLAS package at run time and cannot meet another BLAS of the same names in
# a process (such as an LP64 BLAS with 32-bit integers, a threaded OpenBLAS
# loaded under the same soname, or a program's own ddot_). With every other
# choice it is velkard::blas, and VELKARD_BLAS_LINKED_IN is OFF.
set(VELKARD_BLAS_LIBRARY "" CACHE FILEPATH
    "BLAS library to link (overrides VELKARD_BLAS)")

# The target's library folder, under which Debian keeps each BLAS and
# LAPACK variant in a folder of its own (openblas64-serial/, blas64/,
# lapack64/ ...), whatever the alternatives put at its top.
if(NOT WIN32)
  set(VELKARD_SYSTEM_LIBDIR /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE} CACHE PATH
      "Library folder of the target that holds the BLAS and LAPACK variants' folders")
endif()
# The static archive of the serial OpenBLAS with 64-bit integers
# (libopenblas64-serial-dev), looked up here alone: libvelkard.so links it in
# with openblas-serial, libmwblas (mexhost/) takes its routines, and the
# package tests expect the Octave package to take it.
if(NOT WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 8)
  find_file(VELKARD_OPENBLAS64_SERIAL_ARCHIVE libopenblas64.a
            PATHS ${VELKARD_SYSTEM_LIBDIR}/openblas64-serial NO_DEFAULT_PATH)
endif()

if(VELKARD_BLAS STREQUAL "static" AND NOT VELKARD_BLAS_LIBRARY)
  include(${CMAKE_CURRENT_LIST_DIR}/reference-blas.cmake)
  add_library(velkard::blas ALIAS velkard_reference_blas)
  add_library(velkard::blas_private ALIAS velkard_reference_blas)
  return()
endif()

set(VELKARD_BLAS_LINKED_IN OFF)
set(_blas ${VELKARD_BLAS_LIBRARY})
set(_blas_archive "")
set(_blas_rpath OFF)
if(NOT _blas)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    if(VELKARD_BLAS STREQUAL "openblas-serial")
      find_library(VELKARD_OPENBLAS64_SERIAL NAMES openblas64
                   PATHS ${VELKARD_SYSTEM_LIBDIR}/openblas64-serial NO_DEFAULT_PATH)
      if(VELKARD_OPENBLAS64_SERIAL AND VELKARD_OPENBLAS64_SERIAL_ARCHIVE)
        set(_blas ${VELKARD_OPENBLAS64_SERIAL})
        set(_blas_archive ${VELKARD_OPENBLAS64_SERIAL_ARCHIVE})
        set(_blas_rpath ON)
      endif()
    elseif(VELKARD_BLAS STREQUAL "openblas")
      find_library(VELKARD_OPENBLAS64 NAMES openblas64 libopenblas64.so.0)
      set(_blas ${VELKARD_OPENBLAS64})
    elseif(VELKARD_BLAS STREQUAL "reference")
      find_library(VELKARD_REFBLAS64 NAMES blas64
                   PATHS ${VELKARD_SYSTEM_LIBDIR}/blas64 NO_DEFAULT_PATH)
      set(_blas ${VELKARD_REFBLAS64})
      set(_blas_rpath ON)
    else()
      message(FATAL_ERROR "VELKARD_BLAS must be openblas-serial, openblas, "
              "reference or static")
    endif()
  elseif(VELKARD_BLAS STREQUAL "reference" AND NOT WIN32)
    find_library(VELKARD_BLAS32 NAMES blas)
    set(_blas ${VELKARD_BLAS32})
  else()
    message(FATAL_ERROR "VELKARD_BLAS must be reference or static on this target")
  endif()
endif()
if(NOT _blas)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    message(FATAL_ERROR "No BLAS found for VELKARD_BLAS=${VELKARD_BLAS}. "
            "velkard needs a BLAS with 64-bit integers; on Debian, install one "
            "of these packages and configure with the value beside it:\n"
            "  libopenblas64-serial-dev  -DVELKARD_BLAS=openblas-serial (the default)\n"
            "  libopenblas64-dev         -DVELKARD_BLAS=openblas (threaded)\n"
            "  libblas64-dev             -DVELKARD_BLAS=reference\n"
            "or name any such library with -DVELKARD_BLAS_LIBRARY=/path/to/lib.")
  else()
    message(FATAL_ERROR "No BLAS found for VELKARD_BLAS=${VELKARD_BLAS}. "
            "On Debian, install libblas-dev:i386 (-DVELKARD_BLAS=reference), "
            "or configure with -DVELKARD_BLAS=static, or name a BLAS with "
            "32-bit integers with -DVELKARD_BLAS_LIBRARY=/path/to/lib.")
  endif()
endif()

add_library(velkard::blas INTERFACE IMPORTED GLOBAL)
set_target_properties(velkard::blas PROPERTIES INTERFACE_LINK_LIBRARIES "${_blas}")
if(_blas_rpath)
  get_filename_component(VELKARD_BLAS_DIR "${_blas}" DIRECTORY)
  list(APPEND CMAKE_BUILD_RPATH "${VELKARD_BLAS_DIR}")
endif()

if(_blas_archive)
  set(VELKARD_BLAS_LINKED_IN ON)
  add_library(velkard::blas_private INTERFACE IMPORTED GLOBAL)
  set_target_properties(velkard::blas_private PROPERTIES
    INTERFACE_LINK_LIBRARIES "${_blas_archive}"
    INTERFACE_LINK_OPTIONS "LINKER:--exclude-libs,ALL")
  message(STATUS "velkard BLAS: ${_blas} (programs of the build); "
                 "${_blas_archive} linked into libvelkard")
else()
  add_library(velkard::blas_private ALIAS velkard::blas)
  message(STATUS "velkard BLAS: ${_blas}")
endif()
