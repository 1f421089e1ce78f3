# 32-bit Windows with MinGW-w64 (g++-mingw-w64-i686, and
# gfortran-mingw-w64-i686 for the reference BLAS), for velkard.mexw32.
# The compiler of the posix thread model, since GoogleTest needs std::mutex,
# which GCC 12 has only there; the MEX file itself starts no thread and
# imports no thread DLL. Programs built here run under Wine through
# wine-run.sh, in a throwaway Wine prefix inside the build folder; the Unix
# paths compiled into the tests reach their files through Wine's drive Z:.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_Fortran_COMPILER i686-w64-mingw32-gfortran-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
# Arithmetic in SSE2 registers: each operation rounds to double, as on
# x86-64, where the x87 default would keep 80-bit intermediates. With SSE
# enabled, GCC realigns the stack where it needs to, since 32-bit Windows
# callers keep it aligned to 4 bytes only.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_Fortran_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR
    ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh ${CMAKE_BINARY_DIR}/wineprefix)
