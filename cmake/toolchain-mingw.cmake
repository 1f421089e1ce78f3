# Windows with MinGW-w64, for the target VELKARD_MINGW_ARCH that the
# including toolchain file sets, with its compiler flags VELKARD_MINGW_FLAGS:
# toolchain-mingw-i686.cmake (32-bit, velkard.mexw32) or
# toolchain-mingw-x86_64.cmake (64-bit, velkard.mexw64).
# It needs g++-mingw-w64-<arch>, and gfortran-mingw-w64-<arch> for the
# reference BLAS. The compiler of the posix thread model, since GoogleTest
# needs std::mutex, which GCC 12 has only there; the MEX file itself starts
# no thread and imports no thread DLL. Programs built here run under Wine
# through wine-run.sh, in a throwaway Wine prefix inside the build folder;
# the Unix paths compiled into the tests reach their files through Wine's
# drive Z:.
set(_triple ${VELKARD_MINGW_ARCH}-w64-mingw32)
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${VELKARD_MINGW_ARCH})
set(CMAKE_C_COMPILER ${_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_triple}-g++-posix)
set(CMAKE_Fortran_COMPILER ${_triple}-gfortran-posix)
set(CMAKE_RC_COMPILER ${_triple}-windres)
set(CMAKE_C_FLAGS_INIT "${VELKARD_MINGW_FLAGS}")
set(CMAKE_Fortran_FLAGS_INIT "${VELKARD_MINGW_FLAGS}")
# GoogleTest, and every test compiled against it, without its thread-safety
# layer (the tests run on one thread). On Windows that layer keeps each
# thread's thread-local values in a registry and starts, for the first such
# value of a thread (SCOPED_TRACE makes one), a watcher thread that waits on
# the thread to free them. A test that ends a few milliseconds later exits
# with that thread still starting, and Wine's termination of it during the
# exit crashes now and then with a segmentation fault after all tests have
# passed (Wine 8.0: a signal that arrives while the thread is in a server
# call). Without the layer no such thread exists.
set(CMAKE_CXX_FLAGS_INIT "${VELKARD_MINGW_FLAGS} -DGTEST_IS_THREADSAFE=0 -iquote ${CMAKE_CURRENT_LIST_DIR}/gtest-source/include")
set(CMAKE_FIND_ROOT_PATH /usr/${_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR
    ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh ${CMAKE_BINARY_DIR}/wineprefix)
