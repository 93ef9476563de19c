# The road suites run the package tool and the stand-ins through the tools suite's process runner.
target_sources(test_${suite} PRIVATE ${PROJECT_SOURCE_DIR}/tests/tools/stand_in_process.cpp)
