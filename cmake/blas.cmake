# velkard::blas: a BLAS whose integer arguments have the width of Index,
# 64 bits on 64-bit targets and 32 bits on 32-bit targets, chosen by
# VELKARD_BLAS:
#   openblas   64-bit Linux: OpenBLAS with 64-bit integers (libopenblas64-dev)
#   reference  64-bit Linux: the reference BLAS with 64-bit integers
#              (libblas64-dev); 32-bit Linux: the reference BLAS
#              (libblas-dev:i386)
#   static     any target: the five routines of the reference BLAS, compiled
#              from source into a static library (reference-blas.cmake);
#              Windows' default
# The Linux libraries are linked dynamically and bound at run time by their
# soname. For the 64-bit reference BLAS the build carries a run path to its
# folder, so that the loader does not substitute another provider of the
# same soname (Debian's alternatives may point libblas64.so.3 at OpenBLAS).
set(VELKARD_BLAS_LIBRARY "" CACHE FILEPATH
    "BLAS library to link (overrides VELKARD_BLAS)")

if(VELKARD_BLAS STREQUAL "static" AND NOT VELKARD_BLAS_LIBRARY)
  include(${CMAKE_CURRENT_LIST_DIR}/reference-blas.cmake)
  add_library(velkard::blas ALIAS velkard_reference_blas)
  return()
endif()

set(_blas ${VELKARD_BLAS_LIBRARY})
if(NOT _blas)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    if(VELKARD_BLAS STREQUAL "openblas")
      find_library(VELKARD_OPENBLAS64 NAMES openblas64 libopenblas64.so.0)
      set(_blas ${VELKARD_OPENBLAS64})
    elseif(VELKARD_BLAS STREQUAL "reference")
      find_library(VELKARD_REFBLAS64 NAMES blas64
                   PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/blas64
                   NO_DEFAULT_PATH)
      set(_blas ${VELKARD_REFBLAS64})
    else()
      message(FATAL_ERROR "VELKARD_BLAS must be openblas, reference or static")
    endif()
  elseif(VELKARD_BLAS STREQUAL "reference" AND NOT WIN32)
    find_library(VELKARD_BLAS32 NAMES blas)
    set(_blas ${VELKARD_BLAS32})
  else()
    message(FATAL_ERROR "VELKARD_BLAS must be reference or static on this target")
  endif()
endif()
if(NOT _blas)
  message(FATAL_ERROR "No BLAS found for VELKARD_BLAS=${VELKARD_BLAS}; install "
          "libopenblas64-dev (openblas) or libblas64-dev (reference) for 64-bit "
          "Linux, libblas-dev:i386 for 32-bit Linux")
endif()
message(STATUS "velkard BLAS: ${_blas}")

add_library(velkard::blas INTERFACE IMPORTED GLOBAL)
set_target_properties(velkard::blas PROPERTIES INTERFACE_LINK_LIBRARIES "${_blas}")
if(VELKARD_BLAS STREQUAL "reference" AND CMAKE_SIZEOF_VOID_P EQUAL 8)
  get_filename_component(_blas_dir "${_blas}" DIRECTORY)
  list(APPEND CMAKE_BUILD_RPATH "${_blas_dir}")
endif()
