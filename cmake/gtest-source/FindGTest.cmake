# find_package(GTest) for builds that compile GoogleTest from its sources
# (gtest.cmake): the targets GTest::gtest and GTest::gtest_main already exist.
if(TARGET GTest::gtest AND TARGET GTest::gtest_main)
  set(GTest_FOUND TRUE)
else()
  set(GTest_FOUND FALSE)
  set(GTest_NOT_FOUND_MESSAGE "GoogleTest was not built from its sources")
endif()
set(GTEST_FOUND ${GTest_FOUND})
