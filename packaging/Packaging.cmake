# `cpack -G DEB` in a build directory makes the Debian package pellux-tools: the three
# programs, their manual pages and bash completion, installed under /usr. dpkg-shlibdeps
# fills in the library dependencies from the programs themselves.
set(CPACK_PACKAGE_NAME pellux-tools)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "pellux-tools developers")
# The maintainer field names whoever distributes the package: set it to a real address.
set(PELLUX_PACKAGE_MAINTAINER "pellux-tools developers <pellux-tools@localhost>"
    CACHE STRING "Maintainer field of the Debian package")
set(CPACK_PACKAGE_CONTACT "${PELLUX_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "S1000D CSDB tools: reference checker, object lister, reference lister")
# Debian wants the extended description in lines of at most 80 characters.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Command-line tools for S1000D technical documentation kept in a common\n"
  "source database (CSDB).\n"
  "pellux-linkaudit checks that the references between objects resolve,\n"
  "refreshes their titles and issue dates and moves references from one\n"
  "object to another. pellux-inventory lists objects as a tab-separated table.\n"
  "pellux-citations lists the references of objects and the files they point at.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The completion files do nothing unless bash-completion loads them.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS bash-completion)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

# The changelog, compressed as Debian keeps it.
pellux_gzip(${CMAKE_CURRENT_LIST_DIR}/changelog pellux_changelog)
add_custom_target(changelog ALL DEPENDS ${pellux_changelog})
install(FILES ${pellux_changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR})

include(CPack)
