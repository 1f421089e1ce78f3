# 32-bit Windows with MinGW-w64 (g++-mingw-w64-i686,
# gfortran-mingw-w64-i686), for velkard.mexw32; see toolchain-mingw.cmake.
set(VELKARD_MINGW_ARCH i686)
# Arithmetic in SSE2 registers: each operation rounds to double, as on
# x86-64, where the x87 default would keep 80-bit intermediates. With SSE
# enabled, GCC realigns the stack where it needs to, since 32-bit Windows
# callers keep it aligned to 4 bytes only.
set(VELKARD_MINGW_FLAGS "-msse2 -mfpmath=sse")
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw.cmake)
