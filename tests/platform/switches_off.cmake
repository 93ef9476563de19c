# The switch reader as a release build compiles it, beside the suite's own (development) one.
add_executable(test_switches_off ${suite_dir}/switches_off/switches_off_test.cpp
                                 ${PROJECT_SOURCE_DIR}/platform/test_switches.cpp)
target_include_directories(test_switches_off PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_definitions(test_switches_off PRIVATE PELMOR_TEST_SWITCHES=0
                           PELMOR_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
target_link_libraries(test_switches_off PRIVATE GTest::gtest_main Threads::Threads)
gtest_discover_tests(test_switches_off DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
  PROPERTIES TIMEOUT 60 ENVIRONMENT "${sanitizer_env}")
