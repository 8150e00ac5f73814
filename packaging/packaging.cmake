# Where an install puts everything, and the Debian package made from it (scripts/package).
# The game finds its assets at <prefix>/share/glyphfall from <prefix>/bin, so any prefix works.

include(GNUInstallDirs)

set(GLYPHFALL_HOMEPAGE "https://tessary.example/glyphfall" CACHE STRING
  "The game's home page, named in the package and its AppStream metadata")
set(GLYPHFALL_SCREENSHOTS_URL "${GLYPHFALL_HOMEPAGE}/screenshots" CACHE STRING
  "Where the published copies of docs/screenshots/ live, for the AppStream metadata")
set(GLYPHFALL_MAINTAINER "Glyphfall developers <glyphfall@tessary.example>" CACHE STRING
  "Maintainer of the Debian package")
# The day PROJECT_VERSION was released; change the two together.
set(GLYPHFALL_RELEASE_DATE "2026-12-23")

set(GLYPHFALL_ID "com.tessary.glyphfall")  # Application::kIdentifier
set(GLYPHFALL_DOC_DIR "${CMAKE_INSTALL_DATADIR}/doc/glyphfall")

install(TARGETS glyphfall glyphfall-server glyphfall-levels RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The Twemoji SVGs are the sources of pictures and icons already drawn; the game never reads them.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/assets/ DESTINATION ${CMAKE_INSTALL_DATADIR}/glyphfall
  PATTERN twemoji EXCLUDE)

install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/THIRD_PARTY.md
  ${CMAKE_CURRENT_LIST_DIR}/copyright DESTINATION ${GLYPHFALL_DOC_DIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/LICENSES DESTINATION ${GLYPHFALL_DOC_DIR})

install(FILES ${CMAKE_CURRENT_LIST_DIR}/${GLYPHFALL_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 48 64 128 256 512)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/icons/glyphfall-${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME ${GLYPHFALL_ID}.png)
endforeach()
configure_file(${CMAKE_CURRENT_LIST_DIR}/${GLYPHFALL_ID}.metainfo.xml.in
  ${PROJECT_BINARY_DIR}/${GLYPHFALL_ID}.metainfo.xml @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/${GLYPHFALL_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Installing builds only what it installs (scripts/package builds those three first), not the
# tests and benchmarks as well.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME glyphfall)
set(CPACK_PACKAGE_VENDOR "Glyphfall developers")
set(CPACK_PACKAGE_CONTACT "${GLYPHFALL_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "word puzzle game for Persian and Arabic players")
set(CPACK_PACKAGE_DESCRIPTION
  "Each level is a picture and a set of hidden words whose letters stand as blocks on a board;
drag across a straight run of blocks to spell a word, the word vanishes, the blocks above
fall, and its answer appears on the picture. Also installs the studio's server,
glyphfall-server, and the content tool, glyphfall-levels.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${GLYPHFALL_HOMEPAGE}")
# Dependencies are the Debian packages of the shared libraries the programs link, as
# dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Secure downloads need the certificate store; the credit line opens its page with xdg-open;
# reminders are shown by notify-send.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "ca-certificates, xdg-utils, libnotify-bin")
include(CPack)
