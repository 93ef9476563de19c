# Inputs of the download manifests (resources "xml" 501 and 502). Release builds pass the real
# product installers and mirrors; the defaults describe the stand-in installer of
# tools/child-installer on loopback mirrors, where the demo and the tests start their stand-ins.
set(PELMOR_INSTALLER_X86 "" CACHE FILEPATH
  "32-bit product installer that manifest 501 describes (empty: the stand-in)")
set(PELMOR_INSTALLER_X64 "" CACHE FILEPATH
  "64-bit product installer that manifest 502 describes (empty: the stand-in)")
set(PELMOR_MIRRORS "" CACHE STRING
  "Mirror hosts of the product installers (scheme://host[:port]), in order, the CDN backup last (empty: the loopback mirrors)")
# PELMOR_MANIFEST_MIRRORS: the list the manifests name. The default is worked out on every
# configure, so that its CDN backup follows PELMOR_CDN_DOMAIN (the host of the engine's CDN test).
if(PELMOR_MIRRORS)
  set(PELMOR_MANIFEST_MIRRORS ${PELMOR_MIRRORS})
else()
  set(PELMOR_MANIFEST_MIRRORS)
  foreach(n RANGE 11 16)
    list(APPEND PELMOR_MANIFEST_MIRRORS http://127.0.0.${n}:18080)
  endforeach()
  list(APPEND PELMOR_MANIFEST_MIRRORS http://${PELMOR_CDN_DOMAIN}:18080)
endif()
set(PELMOR_RESOURCE_OVERLAY "" CACHE PATH
  "Folder whose files replace the resources of the same type and id in this build")
