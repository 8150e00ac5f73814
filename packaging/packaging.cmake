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

# Two packages: "glyphfall" (component game: the game and the content tool, in /usr/games, with
# its assets) and "glyphfall-server" (component server: the studio server, a system service).
# The server's system files (its unit, /etc/glyphfall) have absolute places, so they come only
# with a component install (cpack, or cmake --install --component server).
install(TARGETS glyphfall glyphfall-levels RUNTIME DESTINATION games COMPONENT game)
install(TARGETS glyphfall-server RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT server)
# The Twemoji SVGs are the sources of pictures and icons already drawn; the game never reads them.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/assets/ DESTINATION ${CMAKE_INSTALL_DATADIR}/glyphfall COMPONENT game
  PATTERN twemoji EXCLUDE)

install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/THIRD_PARTY.md
  ${CMAKE_CURRENT_LIST_DIR}/copyright DESTINATION ${GLYPHFALL_DOC_DIR} COMPONENT game)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/LICENSES DESTINATION ${GLYPHFALL_DOC_DIR} COMPONENT game)

install(FILES ${CMAKE_CURRENT_LIST_DIR}/${GLYPHFALL_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
  COMPONENT game)
foreach(size 48 64 128 256 512)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/icons/glyphfall-${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME ${GLYPHFALL_ID}.png COMPONENT game)
endforeach()
configure_file(${CMAKE_CURRENT_LIST_DIR}/${GLYPHFALL_ID}.metainfo.xml.in
  ${PROJECT_BINARY_DIR}/${GLYPHFALL_ID}.metainfo.xml @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/${GLYPHFALL_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
  COMPONENT game)

# The server: its own notices, its settings (a conffile) and its unit.
set(GLYPHFALL_SERVER_DOC_DIR "${CMAKE_INSTALL_DATADIR}/doc/glyphfall-server")
install(FILES ${CMAKE_CURRENT_LIST_DIR}/server/copyright ${PROJECT_SOURCE_DIR}/docs/deploy.md
  ${PROJECT_SOURCE_DIR}/server/deploy/nginx.conf.in ${PROJECT_SOURCE_DIR}/server/deploy/grafana-dashboard.json
  DESTINATION ${GLYPHFALL_SERVER_DOC_DIR} COMPONENT server)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/server/server.toml DESTINATION /etc/glyphfall COMPONENT server EXCLUDE_FROM_ALL)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/server/glyphfall-server.service DESTINATION /lib/systemd/system
  COMPONENT server EXCLUDE_FROM_ALL)

# Each package's changelog (native packages: changelog.gz) and manual pages made from --help.
string(TIMESTAMP GLYPHFALL_RELEASE_DATE_RFC2822 "%a, %d %b %Y 12:00:00 +0000" UTC)
find_program(GZIP gzip)
find_program(HELP2MAN help2man)
foreach(package glyphfall glyphfall-server)
  set(GLYPHFALL_PACKAGE ${package})
  configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${PROJECT_BINARY_DIR}/packaging/${package}/changelog @ONLY)
endforeach()
# The manual pages: section 6 for the game's programs, 1 for the server.
set(GLYPHFALL_MAN_PAGES)
foreach(entry "glyphfall:6:a word puzzle game for Persian and Arabic players:game"
              "glyphfall-levels:6:boards and level content checks for Glyphfall:game"
              "glyphfall-server:1:the Glyphfall studio server and its admin commands:server")
  string(REPLACE ":" ";" parts "${entry}")
  list(GET parts 0 program)
  list(GET parts 1 section)
  list(GET parts 2 name)
  list(GET parts 3 component)
  set(page ${PROJECT_BINARY_DIR}/packaging/man/${program}.${section}.gz)
  add_custom_command(OUTPUT ${page}
    COMMAND ${HELP2MAN} --no-info --no-discard-stderr --section ${section} --name "${name}"
      --source "Glyphfall ${PROJECT_VERSION}" --output ${PROJECT_BINARY_DIR}/packaging/man/${program}.${section}
      $<TARGET_FILE:${program}>
    COMMAND ${GZIP} -9nf ${PROJECT_BINARY_DIR}/packaging/man/${program}.${section}
    DEPENDS ${program} VERBATIM)
  list(APPEND GLYPHFALL_MAN_PAGES ${page})
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} COMPONENT ${component} OPTIONAL)
endforeach()
foreach(package glyphfall glyphfall-server)
  set(changelog ${PROJECT_BINARY_DIR}/packaging/${package}/changelog)
  add_custom_command(OUTPUT ${changelog}.gz COMMAND ${GZIP} -9nkf ${changelog} DEPENDS ${changelog} VERBATIM)
  list(APPEND GLYPHFALL_MAN_PAGES ${changelog}.gz)
endforeach()
install(FILES ${PROJECT_BINARY_DIR}/packaging/glyphfall/changelog.gz DESTINATION ${GLYPHFALL_DOC_DIR} COMPONENT game
  OPTIONAL)
install(FILES ${PROJECT_BINARY_DIR}/packaging/glyphfall-server/changelog.gz DESTINATION ${GLYPHFALL_SERVER_DOC_DIR}
  COMPONENT server OPTIONAL)
# scripts/package builds this before cpack (help2man runs the programs).
if(HELP2MAN AND GZIP)
  add_custom_target(glyphfall-package-docs DEPENDS ${GLYPHFALL_MAN_PAGES})
endif()

# What ships is hardened as Debian asks of its packages: checked string and memory functions,
# stack protection, relocations read-only and resolved at start. Optimised builds only (the
# checks need it), and only the programs and the libraries they are made of.
if(NOT GLYPHFALL_SANITIZE AND CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
  foreach(target glyphfall_build_info glyphfall_platform glyphfall_sdl glyphfall_game glyphfall_app
                 glyphfall_server_core glyphfall glyphfall-server glyphfall-levels glyphfall-words)
    target_compile_options(${target} PRIVATE -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2 -fstack-protector-strong)
  endforeach()
  foreach(target glyphfall glyphfall-server glyphfall-levels glyphfall-words)
    target_link_options(${target} PRIVATE -Wl,-z,relro -Wl,-z,now)
  endforeach()
endif()

# Installing builds only what it installs (scripts/package builds the programs first), not the
# tests and benchmarks as well.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL game server)
set(CPACK_PACKAGE_NAME glyphfall)
set(CPACK_PACKAGE_VENDOR "Glyphfall developers")
set(CPACK_PACKAGE_CONTACT "${GLYPHFALL_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${GLYPHFALL_HOMEPAGE}")
# Dependencies are the Debian packages of the shared libraries the programs link, as
# dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_GAME_PACKAGE_NAME glyphfall)
set(CPACK_DEBIAN_GAME_PACKAGE_SECTION games)
set(CPACK_COMPONENT_GAME_DESCRIPTION "word puzzle game for Persian and Arabic players
Each level is a picture and a set of hidden words whose letters stand as
blocks on a board; drag across a straight run of blocks to spell a word, the
word vanishes, the blocks above fall, and its answer appears on the picture.
Also installs the content tool, glyphfall-levels.")
# Secure downloads need the certificate store; the credit line opens its page with xdg-open;
# reminders are shown by notify-send.
set(CPACK_DEBIAN_GAME_PACKAGE_RECOMMENDS "ca-certificates, xdg-utils, libnotify-bin")

set(CPACK_DEBIAN_SERVER_PACKAGE_NAME glyphfall-server)
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION net)
set(CPACK_COMPONENT_SERVER_DESCRIPTION "studio server of the word puzzle game Glyphfall
Serves the game's downloadable levels, player accounts with e-mail login
codes, the game backend (balances, referrals, events), gift codes, the
promotion wall and house ads, over SQLite or PostgreSQL, as a sandboxed
systemd service. Its admin commands manage gift codes, configuration,
players and the audit trail.")
set(CPACK_DEBIAN_SERVER_PACKAGE_DEPENDS "adduser")
set(CPACK_DEBIAN_SERVER_PACKAGE_RECOMMENDS "ca-certificates")
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA
  "${CMAKE_CURRENT_LIST_DIR}/server/postinst;${CMAKE_CURRENT_LIST_DIR}/server/prerm;${CMAKE_CURRENT_LIST_DIR}/server/postrm;${CMAKE_CURRENT_LIST_DIR}/server/conffiles")
include(CPack)
