# The archiver suites run Debian's 7zz and the tools through the tools suite's process runner.
target_sources(test_${suite} PRIVATE ${PROJECT_SOURCE_DIR}/tests/tools/stand_in_process.cpp)
