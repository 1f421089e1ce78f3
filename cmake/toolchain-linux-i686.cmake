# 32-bit x86 Linux with the host's GCC in -m32 mode (g++-multilib), for
# velkard.mexglx. Libraries come from Debian's i386 multiarch folder
# (libblas-dev:i386, liblapack-dev:i386); the programs built run on the
# build machine itself.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
# Arithmetic in SSE2 registers: each operation rounds to double, as on
# x86-64. The x87 default would keep intermediates in 80-bit registers and
# round some results twice, or not at all where a test needs an underflow.
set(CMAKE_C_FLAGS_INIT "-m32 -msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-m32 -msse2 -mfpmath=sse")
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT -m32)
endforeach()
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
# The 64-bit folders hold libraries of the same names that cannot link here.
set(CMAKE_IGNORE_PATH /usr/lib/x86_64-linux-gnu /lib/x86_64-linux-gnu)
