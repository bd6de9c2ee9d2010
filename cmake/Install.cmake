# Install layout: one self-contained program folder (default /opt/tessarine)
# holding the executable and everything that stands beside it, plus the desktop
# integration: a launcher link on the PATH, the menu entry, icons and metainfo.
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
  set(CMAKE_INSTALL_PREFIX /opt/tessarine CACHE PATH "Program folder" FORCE)
endif()
set(TESSARINE_INTEGRATION_PREFIX /usr/local CACHE PATH
    "Where the launcher link, menu entry, icons and metainfo go (the package uses /usr)")

set(TESSARINE_APP_ID example.velmora.Tessarine)

# The manual page and the change log are installed compressed.
set(TESSARINE_DOC_DIR ${CMAKE_BINARY_DIR}/doc)
add_custom_command(
  OUTPUT ${TESSARINE_DOC_DIR}/tessarine.1.gz ${TESSARINE_DOC_DIR}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${TESSARINE_DOC_DIR}
  COMMAND gzip -9n -c ${CMAKE_SOURCE_DIR}/resources/doc/tessarine.1 > ${TESSARINE_DOC_DIR}/tessarine.1.gz
  COMMAND gzip -9n -c ${CMAKE_SOURCE_DIR}/resources/doc/changelog > ${TESSARINE_DOC_DIR}/changelog.gz
  DEPENDS resources/doc/tessarine.1 resources/doc/changelog
  VERBATIM)
add_custom_target(tessarine_doc ALL
  DEPENDS ${TESSARINE_DOC_DIR}/tessarine.1.gz ${TESSARINE_DOC_DIR}/changelog.gz)

install(TARGETS tessarine RUNTIME DESTINATION .)
# A stripped install (the package's) leaves out what Debian's own packages
# leave out (dh_strip): the compiler's name in .comment, and .note.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(
      COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment --remove-section=.note
              \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/tessarine\"
      RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR \"objcopy could not remove the unneeded sections\")
    endif()
  endif()
")
install(FILES ${TESSARINE_APP_DIR}/HAND-M.CUR ${TESSARINE_APP_DIR}/drag.ico DESTINATION .)
install(DIRECTORY ${TESSARINE_APP_DIR}/Samples DESTINATION . OPTIONAL)

# The integration files go outside the program folder, to a prefix chosen when
# installing: the package build sets TESSARINE_INTEGRATION_PREFIX in the environment.
install(CODE "
  set(integration \"${TESSARINE_INTEGRATION_PREFIX}\")
  if(DEFINED ENV{TESSARINE_INTEGRATION_PREFIX})
    set(integration \"\$ENV{TESSARINE_INTEGRATION_PREFIX}\")
  endif()
  set(root \"\$ENV{DESTDIR}\") # file(INSTALL) adds it by itself; the link needs it spelled out
  set(target \"\${CMAKE_INSTALL_PREFIX}/tessarine\")
  file(MAKE_DIRECTORY \"\${root}\${integration}/bin\")
  message(STATUS \"Installing: \${root}\${integration}/bin/tessarine -> \${target}\")
  file(CREATE_LINK \"\${target}\" \"\${root}\${integration}/bin/tessarine\" SYMBOLIC)
  file(INSTALL \"${CMAKE_SOURCE_DIR}/resources/desktop/${TESSARINE_APP_ID}.desktop\"
       DESTINATION \"\${integration}/share/applications\")
  file(INSTALL \"${CMAKE_SOURCE_DIR}/resources/desktop/${TESSARINE_APP_ID}.metainfo.xml\"
       DESTINATION \"\${integration}/share/metainfo\")
  file(INSTALL \"${TESSARINE_DOC_DIR}/tessarine.1.gz\"
       DESTINATION \"\${integration}/share/man/man1\")
  file(INSTALL \"${CMAKE_SOURCE_DIR}/resources/doc/copyright\" \"${TESSARINE_DOC_DIR}/changelog.gz\"
       DESTINATION \"\${integration}/share/doc/tessarine\")
  # The program keeps its own folder under /opt on purpose: it finds its side files there.
  file(INSTALL \"${CMAKE_SOURCE_DIR}/resources/doc/lintian-overrides\"
       DESTINATION \"\${integration}/share/lintian/overrides\" RENAME tessarine)
  foreach(size 16 24 32 48 64 128 256)
    file(INSTALL \"${CMAKE_BINARY_DIR}/icons/tessarine-\${size}.png\"
         DESTINATION \"\${integration}/share/icons/hicolor/\${size}x\${size}/apps\"
         RENAME tessarine.png)
  endforeach()
")

# Debian package: the same layout with the integration files under /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tessarine)
set(CPACK_PACKAGE_VENDOR "Velmora")
set(CPACK_PACKAGE_CONTACT "Velmora <support@velmora.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "batch converter from FLAC to MP3")
set(CPACK_PACKAGE_DESCRIPTION
    "Tessarine converts FLAC audio files to MP3 files at one of eighteen constant\nbitrates, one file after another, in a single window. The tags of each file\ngo with it (Vorbis comments as ID3v2.3 frames, and pictures).\n\nWithout a window, tessarine --convert converts whole libraries from a\nterminal, a script or a nightly job: several files at a time, each result\nchecked before it replaces an older one, a dry run, a report of each file\nand exit statuses a script can act on.")
set(CPACK_PACKAGING_INSTALL_PREFIX /opt/tessarine)
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://velmora.example/tessarine/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "ffmpeg, lame, libmp3lame0, libtag1v5, fonts-liberation, qt6-qpa-plugins")
# The embedded tools, whose shared libraries PackageConfig.cmake adds to Depends.
set(CPACK_TESSARINE_TOOL_PROGRAMS "${tessarine_ffmpeg_file};${tessarine_lame_file}")
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_SOURCE_DIR}/cmake/PackageConfig.cmake)
include(CPack)
