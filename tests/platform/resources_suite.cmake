# The resource tests prove the manifests with a digest of their own (OpenSSL) against the inputs
# the build was configured with, and read the table built through a fixed overlay.
include(${PROJECT_SOURCE_DIR}/cmake/Manifest.cmake)
string(REPLACE ";" "," manifest_mirrors "${PELMOR_MANIFEST_MIRRORS}")
if(PELMOR_INSTALLER_X86 OR PELMOR_INSTALLER_X64)
  set(manifest_stand_in 0)
else()
  set(manifest_stand_in 1)
endif()
target_link_libraries(test_${suite} PRIVATE PkgConfig::OPENSSL pelmor_resources_overlay_probe)
target_compile_definitions(test_${suite} PRIVATE
  PELMOR_RESOURCE_OVERLAY_DIR="${PELMOR_RESOURCE_OVERLAY}"
  PELMOR_MANIFEST_MIRRORS="${manifest_mirrors}"
  PELMOR_MANIFEST_STAND_IN=${manifest_stand_in})
