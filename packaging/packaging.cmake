# The Debian package morvalin_<version>_amd64.deb: both programs, the desktop
# entry, the icons, the AppStream metainfo, the manual pages and the copyright
# file. scripts/package
# builds it (the `package` presets).
include(GNUInstallDirs)

set(MORVALIN_PACKAGING_SOURCE ${CMAKE_CURRENT_LIST_DIR})
set(MORVALIN_PACKAGING_BINARY ${CMAKE_BINARY_DIR}/packaging)
set(MORVALIN_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/morvalin)
file(MAKE_DIRECTORY ${MORVALIN_PACKAGING_BINARY})

# Debian wants manual pages and the changelog compressed at the highest
# level, without a time stamp in the gzip header.
find_program(MORVALIN_GZIP gzip)
find_program(MORVALIN_HELP2MAN help2man)

# The changelog of this native package.
string(TIMESTAMP MORVALIN_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${MORVALIN_PACKAGING_SOURCE}/changelog.in ${MORVALIN_PACKAGING_BINARY}/changelog @ONLY)

set(MORVALIN_PACKAGING_OUTPUTS)
if(MORVALIN_GZIP)
  add_custom_command(
    OUTPUT ${MORVALIN_PACKAGING_BINARY}/changelog.gz
    COMMAND ${MORVALIN_GZIP} -9nc ${MORVALIN_PACKAGING_BINARY}/changelog > ${MORVALIN_PACKAGING_BINARY}/changelog.gz
    DEPENDS ${MORVALIN_PACKAGING_BINARY}/changelog
    VERBATIM)
  add_custom_command(
    OUTPUT ${MORVALIN_PACKAGING_BINARY}/morvalin.1.gz
    COMMAND ${MORVALIN_GZIP} -9nc ${MORVALIN_PACKAGING_SOURCE}/morvalin.1 > ${MORVALIN_PACKAGING_BINARY}/morvalin.1.gz
    DEPENDS ${MORVALIN_PACKAGING_SOURCE}/morvalin.1
    VERBATIM)
  list(APPEND MORVALIN_PACKAGING_OUTPUTS ${MORVALIN_PACKAGING_BINARY}/changelog.gz
       ${MORVALIN_PACKAGING_BINARY}/morvalin.1.gz)
  install(FILES ${MORVALIN_PACKAGING_BINARY}/changelog.gz DESTINATION ${MORVALIN_DOC_DIR})
  install(FILES ${MORVALIN_PACKAGING_BINARY}/morvalin.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

  # The command line's page is drawn from its own --help and --version, so it
  # cannot fall behind the program.
  if(MORVALIN_HELP2MAN AND TARGET morvalin-cli AND NOT CMAKE_CROSSCOMPILING)
    add_custom_command(
      OUTPUT ${MORVALIN_PACKAGING_BINARY}/morvalin-cli.1.gz
      COMMAND ${MORVALIN_HELP2MAN} --no-info --section=1 "--name=find duplicate DDS textures by content"
              --include=${MORVALIN_PACKAGING_SOURCE}/morvalin-cli.h2m
              --output=${MORVALIN_PACKAGING_BINARY}/morvalin-cli.1 $<TARGET_FILE:morvalin-cli>
      COMMAND ${MORVALIN_GZIP} -9nf ${MORVALIN_PACKAGING_BINARY}/morvalin-cli.1
      DEPENDS morvalin-cli ${MORVALIN_PACKAGING_SOURCE}/morvalin-cli.h2m
      VERBATIM)
    list(APPEND MORVALIN_PACKAGING_OUTPUTS ${MORVALIN_PACKAGING_BINARY}/morvalin-cli.1.gz)
    install(FILES ${MORVALIN_PACKAGING_BINARY}/morvalin-cli.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  else()
    message(WARNING "help2man not found: no manual page for morvalin-cli (scripts/setup installs it)")
  endif()
else()
  message(WARNING "gzip not found: no manual pages and no changelog in the package")
endif()
add_custom_target(morvalin_packaging_files ALL DEPENDS ${MORVALIN_PACKAGING_OUTPUTS})

# What software centres list: the component's description, named after its
# id, with this build as its release.
set(MORVALIN_APPSTREAM_ID org.morvalin.morvalin)
string(TIMESTAMP MORVALIN_RELEASE_DATE "%Y-%m-%d" UTC)
configure_file(${MORVALIN_PACKAGING_SOURCE}/morvalin.metainfo.xml
               ${MORVALIN_PACKAGING_BINARY}/${MORVALIN_APPSTREAM_ID}.metainfo.xml @ONLY)
install(FILES ${MORVALIN_PACKAGING_BINARY}/${MORVALIN_APPSTREAM_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${MORVALIN_PACKAGING_SOURCE}/copyright DESTINATION ${MORVALIN_DOC_DIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME morvalin)
set(CPACK_PACKAGE_VENDOR "The Morvalin developers")
set(CPACK_PACKAGE_CONTACT "The Morvalin developers <maintainers@users.noreply.c-seed-e5321da3.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "finds duplicate DDS textures by content")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "\
Morvalin builds a hash list of the MD5 digests of every DDS texture in a
folder tree, then finds the textures of another tree whose content is in
that list. A test run writes their paths to a report; the move mode also
moves each duplicate to the trash. It comes as a small window program and
as the command-line program morvalin-cli.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Dependencies come from the libraries the binaries link (dpkg-shlibdeps),
# and what the window loads at run time: Qt's platform plugins (X11 and
# Wayland), which libqt6gui6 only recommends, so that an install without
# recommendations still opens the window.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
