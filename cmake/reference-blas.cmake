# velkard_reference_blas: a static library of the five level-1 routines that
# the core calls (dasum, daxpy, ddot, dscal, idamax), compiled for the target
# from the Fortran sources of the reference BLAS, BLAS/SRC of LAPACK 3.11.0
# as Debian 12 ships it in its source package lapack 3.11.0-2. It lets a MEX
# file carry its BLAS inside, as velkard.mexw32 does. The routines have the
# Fortran interface of kernels/blas.h as they stand; their default INTEGER
# is 4 bytes, made 8 where Index is.
#
# At configure time debian-source.sh fetches the source package with apt-get
# into the build folder, and the upstream tarball must match the SHA-256
# below; nothing fetched enters the source tree. VELKARD_REFERENCE_BLAS_TARBALL
# may name a copy of that tarball at hand instead.
set(VELKARD_REFERENCE_BLAS_TARBALL "" CACHE FILEPATH
    "lapack_3.11.0.orig.tar.gz (default: fetch Debian's source package lapack 3.11.0-2)")
set(_refblas_package lapack)
set(_refblas_version 3.11.0-2)
set(_refblas_tarball_name lapack_3.11.0.orig.tar.gz)
set(_refblas_sha256 4b9ba79bfd4921ca820e83979db76ab3363155709444a787979e81c22285ffa9)
set(_refblas_top lapack-3.11.0)
set(_refblas_routines dasum daxpy ddot dscal idamax)

set(_refblas_dir ${PROJECT_BINARY_DIR}/reference-blas)
set(_tarball ${VELKARD_REFERENCE_BLAS_TARBALL})
if(NOT _tarball)
  set(_tarball ${_refblas_dir}/${_refblas_tarball_name})
  if(EXISTS ${_tarball})
    file(SHA256 ${_tarball} _hash)
  endif()
  if(NOT EXISTS ${_tarball} OR NOT _hash STREQUAL _refblas_sha256)
    message(STATUS "Fetching Debian's source package "
                   "${_refblas_package} ${_refblas_version}")
    file(REMOVE_RECURSE ${_refblas_dir})
    file(MAKE_DIRECTORY ${_refblas_dir})
    execute_process(
      COMMAND ${CMAKE_CURRENT_LIST_DIR}/debian-source.sh ${_refblas_package}
              ${_refblas_version} ${_refblas_dir}
      RESULT_VARIABLE _status
      OUTPUT_FILE ${_refblas_dir}/fetch.log
      ERROR_FILE ${_refblas_dir}/fetch.log)
    if(NOT _status EQUAL 0)
      file(READ ${_refblas_dir}/fetch.log _log)
      message(FATAL_ERROR "Cannot fetch ${_refblas_package} ${_refblas_version}:\n${_log}")
    endif()
  endif()
endif()
file(SHA256 ${_tarball} _hash)
if(NOT _hash STREQUAL _refblas_sha256)
  message(FATAL_ERROR "${_tarball} has SHA-256 ${_hash}, not ${_refblas_sha256}")
endif()

set(_refblas_members)
set(_refblas_sources)
foreach(r ${_refblas_routines})
  list(APPEND _refblas_members ${_refblas_top}/BLAS/SRC/${r}.f)
  list(APPEND _refblas_sources ${_refblas_dir}/src/${_refblas_top}/BLAS/SRC/${r}.f)
endforeach()
file(ARCHIVE_EXTRACT INPUT ${_tarball} DESTINATION ${_refblas_dir}/src
     PATTERNS ${_refblas_members})

enable_language(Fortran)
add_library(velkard_reference_blas STATIC ${_refblas_sources})
# Not our code: its comparisons of reals with constants are what the
# reference BLAS means, so it is built without the project's warnings.
target_compile_options(velkard_reference_blas PRIVATE -w)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  target_compile_options(velkard_reference_blas PRIVATE -fdefault-integer-8)
endif()
set_target_properties(velkard_reference_blas PROPERTIES POSITION_INDEPENDENT_CODE ON)
message(STATUS "velkard BLAS: reference BLAS of LAPACK 3.11.0 (Debian's "
               "${_refblas_package} ${_refblas_version}), built from ${_tarball}")
