# One BLAS thread and one OpenMP thread in every test process, so that
# CTest's own parallelism (ctest -j) is the only parallelism of a test run:
# a threaded OpenBLAS (the one Debian's alternatives select, the LAPACK of
# the tests' oracles, Octave's and NumPy's) starts a thread per core in each
# test process, and with many tests at once the machine is oversubscribed.
#
# velkard_test_environment(), called once in each folder that defines tests,
# gives every test of the folder VELKARD_TEST_ENVIRONMENT when the folder has
# been read: the tests of add_test directly, and the GoogleTest cases that
# gtest_discover_tests finds through a CTest include file of its own, which
# CTest reads after the discovered tests' files and which sets the same
# environment on every test that those files list (<target>_TESTS).
set(VELKARD_TEST_ENVIRONMENT OPENBLAS_NUM_THREADS=1 OMP_NUM_THREADS=1)

function(velkard_test_environment)
  cmake_language(DEFER CALL _velkard_apply_test_environment)
endfunction()

function(_velkard_apply_test_environment)
  get_property(_tests DIRECTORY PROPERTY TESTS)
  if(_tests)
    set_property(TEST ${_tests} APPEND PROPERTY ENVIRONMENT ${VELKARD_TEST_ENVIRONMENT})
  endif()
  get_property(_targets DIRECTORY PROPERTY BUILDSYSTEM_TARGETS)
  set(_script "# Written by tests/environment.cmake.\n")
  foreach(_target IN LISTS _targets)
    string(APPEND _script
      "foreach(_test IN LISTS ${_target}_TESTS)\n"
      "  set_tests_properties(\"\${_test}\" PROPERTIES ENVIRONMENT \"${VELKARD_TEST_ENVIRONMENT}\")\n"
      "endforeach()\n")
  endforeach()
  set(_file ${CMAKE_CURRENT_BINARY_DIR}/velkard_test_environment.cmake)
  file(WRITE ${_file} "${_script}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_file})
endfunction()

# velkard_find_python(<var> <modules>): the first python3 on the path (or in
# /usr/bin, Debian's own) that imports <modules>, such as "numpy" or
# "numpy, scipy.linalg", into the cache variable <var>.
function(_velkard_python_imports result candidate)
  get_property(_modules GLOBAL PROPERTY VELKARD_PYTHON_MODULES)
  execute_process(COMMAND ${candidate} -c "import ${_modules}"
                  RESULT_VARIABLE _status OUTPUT_QUIET ERROR_QUIET)
  if(NOT _status EQUAL 0)
    set(${result} FALSE PARENT_SCOPE)
  endif()
endfunction()

function(velkard_find_python var modules)
  set_property(GLOBAL PROPERTY VELKARD_PYTHON_MODULES "${modules}")
  find_program(${var} NAMES python3 NAMES_PER_DIR PATHS /usr/bin
               VALIDATOR _velkard_python_imports)
endfunction()
