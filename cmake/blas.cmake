# velkard::blas: a BLAS whose integer arguments have the width of Index,
# 64 bits on 64-bit targets and 32 bits on 32-bit targets. The library is
# linked dynamically and bound at run time by its soname. For the reference
# BLAS the build carries a run path to its folder, so that the loader does
# not substitute another provider of the same soname (Debian's alternatives
# may point libblas64.so.3 at OpenBLAS).
set(VELKARD_BLAS_LIBRARY "" CACHE FILEPATH
    "BLAS library to link (overrides VELKARD_BLAS)")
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
      message(FATAL_ERROR "VELKARD_BLAS must be openblas or reference")
    endif()
  else()
    find_library(VELKARD_BLAS32 NAMES blas)
    set(_blas ${VELKARD_BLAS32})
  endif()
endif()
if(NOT _blas)
  message(FATAL_ERROR "No BLAS found for VELKARD_BLAS=${VELKARD_BLAS}; "
          "install libopenblas64-dev (openblas) or libblas64-dev (reference)")
endif()
message(STATUS "velkard BLAS: ${_blas}")

add_library(velkard::blas INTERFACE IMPORTED GLOBAL)
set_target_properties(velkard::blas PROPERTIES INTERFACE_LINK_LIBRARIES "${_blas}")
if(VELKARD_BLAS STREQUAL "reference")
  get_filename_component(_blas_dir "${_blas}" DIRECTORY)
  list(APPEND CMAKE_BUILD_RPATH "${_blas_dir}")
endif()
