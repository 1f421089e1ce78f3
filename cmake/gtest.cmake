# GoogleTest for the tests. Native builds use the installed library
# (libgtest-dev). Cross builds compile it for the target from Debian's
# sources (the googletest package, /usr/src/googletest), before any test
# folder asks for it; find_package(GTest) then finds those targets through
# gtest-source/FindGTest.cmake. Without GoogleTest a plain configure turns
# the tests off and says so; one that asked for them fails.
if(CMAKE_CROSSCOMPILING)
  set(_gtest_default /usr/src/googletest)
else()
  set(_gtest_default "")
endif()
set(VELKARD_GTEST_SOURCE ${_gtest_default} CACHE PATH
    "GoogleTest sources to build for the target (empty: use the installed GoogleTest)")

if(BUILD_TESTING AND VELKARD_GTEST_SOURCE)
  if(NOT EXISTS ${VELKARD_GTEST_SOURCE}/CMakeLists.txt)
    message(FATAL_ERROR "No GoogleTest sources in ${VELKARD_GTEST_SOURCE}; "
            "install Debian's googletest package")
  endif()
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${VELKARD_GTEST_SOURCE} ${PROJECT_BINARY_DIR}/googletest
                   EXCLUDE_FROM_ALL)
  # Not our code: built without the project's warnings.
  foreach(t gtest gtest_main)
    target_compile_options(${t} PRIVATE -w)
  endforeach()
  list(PREPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR}/gtest-source)
endif()

# The installed (or just built) GoogleTest. Asked for, the tests need it;
# on by default only, they are turned off without it.
if(BUILD_TESTING AND NOT VELKARD_TESTING_ASKED)
  find_package(GTest)
  if(NOT GTest_FOUND)
    message(STATUS "GoogleTest not found: the tests are off. To build them, "
            "install it (Debian: libgtest-dev) and configure with "
            "-DBUILD_TESTING=ON.")
    set(BUILD_TESTING OFF CACHE BOOL "Build the testing tree." FORCE)
  endif()
endif()
