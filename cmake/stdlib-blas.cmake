# velkard_stdlib_blas: a static library of the five level-1 BLAS routines
# that the core calls, compiled for the target from the C sources that
# stdlib's BLAS packages ship on the npm registry (@stdlib/blas-base-dasum,
# -daxpy, -ddot, -dscal 0.4.1 and -idamax 0.1.1), with the Fortran interface
# of kernels/blas.h on top (stdlib-blas/fortran_blas.c). It lets a MEX file
# carry its BLAS inside, as velkard.mexw32 does.
#
# At configure time `npm ci` fetches the packages into the build folder, at
# the exact versions and integrity hashes of stdlib-blas/package-lock.json;
# nothing fetched enters the source tree. VELKARD_STDLIB_BLAS_DIR may name an
# existing node_modules folder holding the same packages instead.
set(VELKARD_STDLIB_BLAS_DIR "" CACHE PATH
    "node_modules folder with the stdlib BLAS packages (default: fetch with npm ci)")

set(_stdlib_pins ${CMAKE_CURRENT_LIST_DIR}/stdlib-blas)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${_stdlib_pins}/package.json ${_stdlib_pins}/package-lock.json)
set(_stdlib_modules ${VELKARD_STDLIB_BLAS_DIR})
if(NOT _stdlib_modules)
  set(_fetch ${PROJECT_BINARY_DIR}/stdlib-blas)
  file(SHA256 ${_stdlib_pins}/package-lock.json _lock_hash)
  set(_stamp ${_fetch}/node_modules/.velkard-lock-${_lock_hash})
  if(NOT EXISTS ${_stamp})
    find_program(VELKARD_NPM npm)
    if(NOT VELKARD_NPM)
      message(FATAL_ERROR "npm is needed to fetch the stdlib BLAS sources; "
              "install Debian's npm, or set VELKARD_STDLIB_BLAS_DIR")
    endif()
    message(STATUS "Fetching the stdlib BLAS sources with npm ci")
    file(REMOVE_RECURSE ${_fetch})
    file(COPY ${_stdlib_pins}/package.json ${_stdlib_pins}/package-lock.json
         DESTINATION ${_fetch})
    execute_process(
      COMMAND ${VELKARD_NPM} ci --ignore-scripts --no-audit --no-fund
              --loglevel=error
      WORKING_DIRECTORY ${_fetch}
      RESULT_VARIABLE _npm_status)
    if(NOT _npm_status EQUAL 0)
      message(FATAL_ERROR "npm ci failed (${_npm_status}) in ${_fetch}")
    endif()
    file(TOUCH ${_stamp})
  endif()
  set(_stdlib_modules ${_fetch}/node_modules)
endif()

# Each routine is its strided form plus the offset form that it calls; the
# offset of a negative increment and the absolute value come from two small
# packages of their own.
set(_stdlib_sources)
set(_stdlib_versions)
foreach(r dasum daxpy ddot dscal idamax)
  set(_pkg ${_stdlib_modules}/@stdlib/blas-base-${r})
  list(APPEND _stdlib_sources ${_pkg}/src/${r}.c ${_pkg}/src/${r}_ndarray.c)
  file(READ ${_pkg}/package.json _json)
  string(JSON _version GET "${_json}" version)
  list(APPEND _stdlib_versions "${r} ${_version}")
endforeach()
list(APPEND _stdlib_sources
     ${_stdlib_modules}/@stdlib/strided-base-stride2offset/src/main.c
     ${_stdlib_modules}/@stdlib/math-base-special-abs/src/main.c)
foreach(f ${_stdlib_sources})
  if(NOT EXISTS ${f})
    message(FATAL_ERROR "stdlib BLAS source missing: ${f}")
  endif()
endforeach()
file(GLOB _stdlib_includes LIST_DIRECTORIES true ${_stdlib_modules}/@stdlib/*/include)

add_library(velkard_stdlib_blas STATIC ${_stdlib_sources}
            ${_stdlib_pins}/fortran_blas.c)
target_include_directories(velkard_stdlib_blas PRIVATE
  ${PROJECT_SOURCE_DIR}/include ${_stdlib_includes})
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  target_compile_definitions(velkard_stdlib_blas PRIVATE CBLAS_INT=int64_t)
else()
  target_compile_definitions(velkard_stdlib_blas PRIVATE CBLAS_INT=int32_t)
endif()
set_target_properties(velkard_stdlib_blas PROPERTIES
  C_STANDARD 11 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF
  POSITION_INDEPENDENT_CODE ON
  C_VISIBILITY_PRESET hidden)
list(JOIN _stdlib_versions ", " _stdlib_versions)
message(STATUS "velkard BLAS: stdlib sources (${_stdlib_versions}) from ${_stdlib_modules}")
