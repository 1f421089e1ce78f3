# Compiler flags of the fuzz build (VELKARD_FUZZ=ON), included by the top
# level before any target is defined: every target of the build, the core
# included, is compiled with AddressSanitizer, UndefinedBehaviorSanitizer and
# libFuzzer's coverage instrumentation; the fuzz targets add libFuzzer's
# main when they link (tests/fuzz/CMakeLists.txt).
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "VELKARD_FUZZ needs clang (CC=clang CXX=clang++)")
endif()
# Coverage of the numerical code is counted without tracing its comparisons
# (trace-cmp), which would cost more than half of every run there; the
# targets' own decoding keeps it (tests/fuzz/CMakeLists.txt).
add_compile_options(-fsanitize=address,undefined,fuzzer-no-link
                    -fno-sanitize-coverage=trace-cmp
                    -fno-sanitize-recover=all -fno-omit-frame-pointer)
add_link_options(-fsanitize=address,undefined)
