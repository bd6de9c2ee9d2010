# Read by cpack: the package puts the menu entry, icons, metainfo and launcher under /usr.
set(ENV{TESSARINE_INTEGRATION_PREFIX} /usr)

# The embedded ffmpeg and LAME are the build machine's programs, linked against
# its shared libraries. Being resources, they escape the package's own library
# scan, so the same scan runs over them here and the libraries they need join
# the Depends line: an upgrade that would remove one of them cannot leave the
# embedded tools unable to start.
if(CPACK_GENERATOR STREQUAL "DEB" AND CPACK_TESSARINE_TOOL_PROGRAMS)
  set(tessarine_scan "${CPACK_PACKAGE_DIRECTORY}/tool-library-scan")
  file(MAKE_DIRECTORY "${tessarine_scan}/debian")
  file(WRITE "${tessarine_scan}/debian/control"
       "Source: tessarine\n\nPackage: tessarine\nArchitecture: any\n")
  set(tessarine_scan_args)
  foreach(program IN LISTS CPACK_TESSARINE_TOOL_PROGRAMS)
    list(APPEND tessarine_scan_args "-e${program}")
  endforeach()
  execute_process(
    COMMAND dpkg-shlibdeps -O ${tessarine_scan_args}
    WORKING_DIRECTORY "${tessarine_scan}"
    OUTPUT_VARIABLE tessarine_scan_out
    ERROR_VARIABLE tessarine_scan_err
    RESULT_VARIABLE tessarine_scan_result)
  file(REMOVE_RECURSE "${tessarine_scan}")
  if(NOT tessarine_scan_result EQUAL 0 OR NOT tessarine_scan_out MATCHES "shlibs:Depends=")
    message(FATAL_ERROR "The library scan of the embedded tools failed: ${tessarine_scan_err}")
  endif()
  string(REGEX REPLACE ".*shlibs:Depends=([^\n]*).*" "\\1" tessarine_tool_depends
         "${tessarine_scan_out}")
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CPACK_DEBIAN_PACKAGE_DEPENDS}, ${tessarine_tool_depends}")
endif()
