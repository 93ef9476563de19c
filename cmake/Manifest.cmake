# Inputs of the download manifests (resources "xml" 501 and 502). Release builds pass the real
# product installers and mirrors; the defaults describe the stand-in installer of
# tools/child-installer on loopback mirrors, where the demo and the tests start their stand-ins.
set(PELMOR_INSTALLER_X86 "" CACHE FILEPATH
  "32-bit product installer that manifest 501 describes (empty: the stand-in)")
set(PELMOR_INSTALLER_X64 "" CACHE FILEPATH
  "64-bit product installer that manifest 502 describes (empty: the stand-in)")
# Six numbered mirrors and the CDN backup last, on the CDN host of the engine's CDN test.
set(PELMOR_MIRRORS
  "http://127.0.0.11:18080;http://127.0.0.12:18080;http://127.0.0.13:18080;http://127.0.0.14:18080;http://127.0.0.15:18080;http://127.0.0.16:18080;http://${PELMOR_CDN_DOMAIN}:18080"
  CACHE STRING "Mirror hosts of the product installers (scheme://host[:port]), in order, the CDN backup last")
set(PELMOR_RESOURCE_OVERLAY "" CACHE PATH
  "Folder whose files replace the resources of the same type and id in this build")
