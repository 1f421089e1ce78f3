# velkard_index (include/velkard.h; Index to existing callers) and the
# integers of the BLAS that the build links must have the same width: the
# core passes every BLAS integer as a pointer to a velkard_index, and a BLAS
# of the other width reads half of it, or twice as much. The header picks
# the width from the target's architecture (VELKARD_INDEX32 forces 32
# bits); the BLAS is chosen in blas.cmake.
#
# VELKARD_INDEX_BYTES: sizeof(velkard_index) as the compiler of the build
# sees the header. The BLAS's width: by construction for the static
# reference BLAS (reference-blas.cmake makes its INTEGER as wide as a
# pointer), for a library by a program that calls its dasum
# (blas-int-width.c), run on the build machine (through the emulator when
# cross-compiling). A mismatch stops the configuration. VELKARD_INDEX_BITS
# goes into the installed CMake package and pkg-config file. The Octave
# package's Makefile makes the same check with
# packaging/octave/blas_width.cpp.
include(CheckTypeSize)
set(CMAKE_EXTRA_INCLUDE_FILES velkard.h)
set(CMAKE_REQUIRED_INCLUDES ${PROJECT_SOURCE_DIR}/include)
check_type_size(velkard_index VELKARD_INDEX_BYTES LANGUAGE CXX)
unset(CMAKE_EXTRA_INCLUDE_FILES)
unset(CMAKE_REQUIRED_INCLUDES)
if(NOT VELKARD_INDEX_BYTES)
  message(FATAL_ERROR "Cannot compile include/velkard.h to find the width of velkard_index")
endif()

if(VELKARD_BLAS STREQUAL "static" AND NOT VELKARD_BLAS_LIBRARY)
  set(_blas_what "the static reference BLAS of this build")
  set(VELKARD_BLAS_INT_BYTES ${CMAKE_SIZEOF_VOID_P})
else()
  get_target_property(_blas_libs velkard::blas INTERFACE_LINK_LIBRARIES)
  set(_blas_what "${_blas_libs}")
  set(_probe ${PROJECT_BINARY_DIR}/CMakeFiles/blas-int-width${CMAKE_EXECUTABLE_SUFFIX})
  try_compile(_probe_built ${PROJECT_BINARY_DIR}/CMakeFiles/blas-int-width-build
              SOURCES ${CMAKE_CURRENT_LIST_DIR}/blas-int-width.c
              LINK_LIBRARIES ${_blas_libs}
              COPY_FILE ${_probe}
              OUTPUT_VARIABLE _probe_log)
  if(NOT _probe_built)
    message(FATAL_ERROR "Cannot link a program with the BLAS ${_blas_what} "
            "to find the width of its integers:\n${_probe_log}")
  endif()
  execute_process(COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} ${_probe}
                  RESULT_VARIABLE _probe_status
                  OUTPUT_VARIABLE VELKARD_BLAS_INT_BYTES
                  ERROR_VARIABLE _probe_error
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT _probe_status EQUAL 0 OR NOT VELKARD_BLAS_INT_BYTES MATCHES "^[48]$")
    message(FATAL_ERROR "Cannot tell the width of the integers of the BLAS "
            "${_blas_what}: ${VELKARD_BLAS_INT_BYTES} ${_probe_error}")
  endif()
endif()

if(NOT VELKARD_INDEX_BYTES EQUAL VELKARD_BLAS_INT_BYTES)
  math(EXPR _index_bits "8 * ${VELKARD_INDEX_BYTES}")
  math(EXPR _blas_bits "8 * ${VELKARD_BLAS_INT_BYTES}")
  message(FATAL_ERROR "Index is ${_index_bits} bits wide on this target "
          "(include/velkard.h), but the BLAS ${_blas_what} takes "
          "${_blas_bits}-bit integers: every BLAS call would pass integers "
          "of the wrong width. Choose a BLAS with ${_index_bits}-bit integers "
          "(VELKARD_BLAS, VELKARD_BLAS_LIBRARY).")
endif()
math(EXPR VELKARD_INDEX_BITS "8 * ${VELKARD_INDEX_BYTES}")
message(STATUS "velkard Index: ${VELKARD_INDEX_BITS} bits, as the BLAS's integers")
