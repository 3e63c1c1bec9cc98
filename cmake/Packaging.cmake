# `cpack -G DEB` in a build directory makes the Debian package pellux-tools: the three
# programs, their manual pages and bash completion, installed under /usr. dpkg-shlibdeps
# fills in the library dependencies from the programs themselves.
set(CPACK_PACKAGE_NAME pellux-tools)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "pellux-tools developers")
set(CPACK_PACKAGE_CONTACT "pellux-tools developers <pellux-tools@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "S1000D CSDB tools: reference checker, object lister, reference lister")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Command-line tools for S1000D technical documentation kept in a common source database.\n"
  "pellux-linkaudit checks that the references between objects resolve, refreshes their\n"
  "titles and issue dates and moves references from one object to another.\n"
  "pellux-inventory lists objects as a tab-separated table.\n"
  "pellux-citations lists the references of objects and the files they point at.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

include(CPack)
