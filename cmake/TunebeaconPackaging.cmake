# How the Linux program is installed and packaged.
#
# The program finds lang/ and plugins/ beside its own executable (the resolved path of
# /proc/self/exe), so the installed program keeps that layout in a folder of its own,
# lib/tunebeacon/, and bin/ holds a symbolic link to it. Desktop integration: the desktop
# entry, the icon in the hicolor theme and the AppStream metadata.
#
# `cpack` makes two Debian packages: tunebeacon, and tunebeacon-webengine with the embedded
# sign-in browser, which pulls in Qt WebEngine and is only recommended: without it the
# sign-in page opens in the web browser.

set(TUNEBEACON_APP_ID "io.github.marlowick.tunebeacon" CACHE STRING
  "Desktop and AppStream identifier")
set(TUNEBEACON_HOMEPAGE "https://github.com/marlowick/tunebeacon" CACHE STRING
  "Home page named by the package and the AppStream metadata")
set(TUNEBEACON_SCREENSHOTS "${TUNEBEACON_HOMEPAGE}/raw/HEAD/docs/screenshots" CACHE STRING
  "Where the AppStream metadata's screenshots are published")
set(TUNEBEACON_PACKAGE_MAINTAINER "Marlowick <tunebeacon@marlowick.invalid>" CACHE STRING
  "Maintainer of the Debian package")

set(program_dir lib/tunebeacon)
set(doc_dir share/doc/tunebeacon)
set(packaging ${PROJECT_SOURCE_DIR}/packaging)
set(generated ${CMAKE_BINARY_DIR}/packaging)

install(TARGETS tunebeacon RUNTIME DESTINATION ${program_dir} COMPONENT program)
install(TARGETS tunebeacon_https LIBRARY DESTINATION ${program_dir}/plugins COMPONENT program)
install(FILES ${TUNEBEACON_LANG_FILES} DESTINATION ${program_dir}/lang COMPONENT program)
install(CODE "
  set(bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
  message(STATUS \"Installing: \${bin}/tunebeacon -> ../${program_dir}/tunebeacon\")
  file(MAKE_DIRECTORY \"\${bin}\")
  file(CREATE_LINK ../${program_dir}/tunebeacon \"\${bin}/tunebeacon\" SYMBOLIC)
" COMPONENT program)

configure_file(${packaging}/tunebeacon.metainfo.xml.in
               ${generated}/${TUNEBEACON_APP_ID}.metainfo.xml @ONLY)
install(FILES ${generated}/${TUNEBEACON_APP_ID}.metainfo.xml DESTINATION share/metainfo
        COMPONENT program)
install(FILES ${packaging}/tunebeacon.desktop DESTINATION share/applications
        RENAME ${TUNEBEACON_APP_ID}.desktop COMPONENT program)
foreach(size 16 32 48 64 128 256)
  install(FILES ${PROJECT_SOURCE_DIR}/assets/icon-${size}.png
          DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME tunebeacon.png
          COMPONENT program)
endforeach()
install(FILES ${generated}/tunebeacon.1.gz DESTINATION share/man/man1 COMPONENT program)
install(FILES ${PROJECT_SOURCE_DIR}/assets/logo.svg DESTINATION share/icons/hicolor/scalable/apps
        RENAME tunebeacon.svg COMPONENT program)

# The manual page, and in each package its copyright and the changelog; the manual page and
# the changelog compressed, as Debian keeps them.
configure_file(${packaging}/changelog.in ${generated}/changelog @ONLY)
configure_file(${packaging}/tunebeacon.1.in ${generated}/tunebeacon.1 @ONLY)
find_program(TUNEBEACON_GZIP gzip REQUIRED)
add_custom_command(OUTPUT ${generated}/changelog.gz ${generated}/tunebeacon.1.gz
  COMMAND ${TUNEBEACON_GZIP} -9nc ${generated}/changelog > ${generated}/changelog.gz
  COMMAND ${TUNEBEACON_GZIP} -9nc ${generated}/tunebeacon.1 > ${generated}/tunebeacon.1.gz
  DEPENDS ${generated}/changelog ${generated}/tunebeacon.1 VERBATIM)
add_custom_target(tunebeacon_package_docs ALL
  DEPENDS ${generated}/changelog.gz ${generated}/tunebeacon.1.gz)
foreach(component program webengine)
  set(dir ${doc_dir})
  if(component STREQUAL "webengine")
    if(NOT TARGET tunebeacon_webengine)
      continue()
    endif()
    set(dir ${doc_dir}-webengine)
  endif()
  install(FILES ${packaging}/copyright ${generated}/changelog.gz DESTINATION ${dir}
          COMPONENT ${component})
endforeach()

set(components program)
if(TARGET tunebeacon_webengine)
  install(TARGETS tunebeacon_webengine LIBRARY DESTINATION ${program_dir}/plugins
          COMPONENT webengine)
  install(TARGETS tunebeacon_webengine_check RUNTIME DESTINATION ${program_dir}/plugins
          COMPONENT webengine)
  list(APPEND components webengine)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tunebeacon)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Marlowick)
set(CPACK_PACKAGE_CONTACT ${TUNEBEACON_PACKAGE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL ${components})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${TUNEBEACON_HOMEPAGE})
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME tunebeacon)
# Qt's translations give the message boxes' buttons and the file dialog the interface
# language; without them those stay English.
set(CPACK_DEBIAN_PROGRAM_PACKAGE_RECOMMENDS "tunebeacon-webengine, xdg-utils, qt6-translations-l10n")
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SUGGESTS "fonts-wine, fonts-dejavu-core")
set(CPACK_COMPONENT_PROGRAM_DESCRIPTION
  "Spotify's Now Playing in the instant messenger
Tunebeacon sits in the tray, signs you in to Spotify, polls the track you
are playing and keeps the Now Playing line of the instant messenger in step
with it. It signs in as a Spotify app of your own; its window explains how
to register one.")

set(CPACK_DEBIAN_WEBENGINE_PACKAGE_NAME tunebeacon-webengine)
set(CPACK_DEBIAN_WEBENGINE_PACKAGE_SECTION sound)
set(CPACK_COMPONENT_WEBENGINE_DEPENDS program)
set(CPACK_COMPONENT_WEBENGINE_DESCRIPTION
  "Tunebeacon's sign-in page inside its window
The embedded browser (Qt WebEngine) that shows the Spotify sign-in page in
the window of Tunebeacon. Without it the sign-in page opens in the web browser.")

include(CPack)
