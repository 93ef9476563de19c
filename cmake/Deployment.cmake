# Deployment values the product leaves open. Release builds pass the real ones; the defaults
# point at loopback addresses, where the demo and the tests start their stand-ins.
set(PELMOR_WEB_HOST "127.0.0.1" CACHE STRING "Host of the product web site")
set(PELMOR_STATS_HOST "127.0.0.2" CACHE STRING "Host of the statistics service")
set(PELMOR_STATS_HOST_JA "${PELMOR_STATS_HOST}" CACHE STRING "Statistics host for Japanese systems")
set(PELMOR_STATS_HOST_DE "${PELMOR_STATS_HOST}" CACHE STRING "Statistics host for German systems")
set(PELMOR_MAKER_DOMAIN "localhost" CACHE STRING "The maker's domain name, as reported in statistics")
set(PELMOR_PROFILE_HOST "127.0.0.3" CACHE STRING "Host of the user-profile service")
set(PELMOR_PROFILE_TEST_HOST "127.0.0.9" CACHE STRING "Host of the test user-profile service")
# The web API servers, one per language key, and the test server. A host may carry a port.
set(PELMOR_API_HOST "127.0.0.4" CACHE STRING "Web API server for the key ENU (the default)")
set(PELMOR_API_HOST_DE "127.0.0.5" CACHE STRING "Web API server for the key GER")
set(PELMOR_API_HOST_JA "127.0.0.6" CACHE STRING "Web API server for the key JPN")
set(PELMOR_API_TEST_HOST "127.0.0.8" CACHE STRING "Web API test server")
# Marker texts of the download engine's CDN test; an empty one is unused.
set(PELMOR_CDN_DOMAIN "127.0.0.7" CACHE STRING "CDN provider domain (also the backup mirror's host text)")
set(PELMOR_CDN_CLOUD_MARKER "" CACHE STRING "Cloud provider domain fragment of the CDN test")
set(PELMOR_DOWNLOAD_HOST "" CACHE STRING "The maker's main download host")
set(PELMOR_CA_FILE "/etc/ssl/certs/ca-certificates.crt" CACHE FILEPATH "CA bundle for TLS verification")
# The elevation helper "runas" goes through; named by its whole path, never looked up in PATH.
set(PELMOR_ELEVATION_HELPER "/usr/bin/pkexec" CACHE FILEPATH "Absolute path of the elevation helper")
if(NOT IS_ABSOLUTE "${PELMOR_ELEVATION_HELPER}")
  message(FATAL_ERROR "PELMOR_ELEVATION_HELPER must be an absolute path: ${PELMOR_ELEVATION_HELPER}")
endif()

configure_file(${CMAKE_CURRENT_LIST_DIR}/deployment_config.h.in
               ${PROJECT_BINARY_DIR}/generated/deployment_config.h @ONLY)
add_library(pelmor_deployment INTERFACE)
target_include_directories(pelmor_deployment INTERFACE ${PROJECT_BINARY_DIR}/generated)
