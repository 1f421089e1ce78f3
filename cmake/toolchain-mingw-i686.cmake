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
# GoogleTest, and every test compiled against it, without its thread-safety
# layer (the tests run on one thread). On Windows that layer keeps each
# thread's thread-local values in a registry and starts, for the first such
# value of a thread (SCOPED_TRACE makes one), a watcher thread that waits on
# the thread to free them. A test that ends a few milliseconds later exits
# with that thread still starting, and Wine's termination of it during the
# exit crashes now and then with a segmentation fault after all tests have
# passed (Wine 8.0: a signal that arrives while the thread is in a server
# call). Without the layer no such thread exists.
string(APPEND CMAKE_CXX_FLAGS_INIT " -DGTEST_IS_THREADSAFE=0"
       " -iquote ${CMAKE_CURRENT_LIST_DIR}/gtest-source/include")
set(CMAKE_Fortran_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR
    ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh ${CMAKE_BINARY_DIR}/wineprefix)
