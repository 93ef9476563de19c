# The resource-text tests read a table built through a fixed overlay (resources/CMakeLists.txt).
target_link_libraries(test_${suite} PRIVATE pelmor_resources_overlay_probe)
