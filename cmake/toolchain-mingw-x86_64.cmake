# 64-bit Windows with MinGW-w64 (g++-mingw-w64-x86-64,
# gfortran-mingw-w64-x86-64), for velkard.mexw64; see toolchain-mingw.cmake.
# Index and the BLAS integers are 64 bits wide, as on 64-bit Linux; the
# arithmetic is SSE2's by default.
set(VELKARD_MINGW_ARCH x86_64)
set(VELKARD_MINGW_FLAGS "")
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw.cmake)
