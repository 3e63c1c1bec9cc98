# `cpack -G DEB` in a build directory makes the Debian package pellux-tools: the three
# programs, their manual pages and bash completion, installed under /usr. dpkg-shlibdeps
# fills in the library dependencies from the programs themselves.
set(CPACK_PACKAGE_NAME pellux-tools)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "pellux-tools developers")
# The maintainer field (and the changelog's sign-off) names whoever publishes the package, so
# it is theirs to set; the default says so and is no address anyone can write to.
set(CPACK_PELLUX_DEFAULT_MAINTAINER
    "Publisher to be set with PELLUX_PACKAGE_MAINTAINER <maintainer-not-set@localhost>")
set(PELLUX_PACKAGE_MAINTAINER "${CPACK_PELLUX_DEFAULT_MAINTAINER}"
    CACHE STRING "Maintainer of the Debian package, to be set by whoever publishes it")
# Build directories configured before this default hold the earlier one, which was ours too.
if(PELLUX_PACKAGE_MAINTAINER STREQUAL "pellux-tools developers <pellux-tools@localhost>")
  set_property(CACHE PELLUX_PACKAGE_MAINTAINER PROPERTY VALUE "${CPACK_PELLUX_DEFAULT_MAINTAINER}")
endif()
set(CPACK_PACKAGE_CONTACT "${PELLUX_PACKAGE_MAINTAINER}")
# Read by cpack itself: reminds whoever makes the package while the default is in place.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/Reminder.cmake)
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
# strip keeps the compiler's version strings (.comment), which Debian's packages leave out:
# they go too whenever an installation strips the programs (cpack, cmake --install --strip).
# This runs after the programs' own install rules, which come from the directories added first.
foreach(program pellux-linkaudit pellux-inventory pellux-citations)
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:${program}>\"
        COMMAND_ERROR_IS_FATAL ANY)
    endif()")
endforeach()

set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The completion files do nothing unless bash-completion loads them.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS bash-completion)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

# The changelog, signed off by the maintainer and compressed as Debian keeps it.
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
pellux_gzip(${CMAKE_BINARY_DIR}/packaging/changelog pellux_changelog)
add_custom_target(changelog ALL DEPENDS ${pellux_changelog})

# The copyright file in Debian's machine-readable format, made from LICENSE: its copyright
# line gives the Copyright field, the text after it the licence text (indented one space,
# empty lines as " ."), so the two never disagree.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE pellux_license)
if(NOT pellux_license MATCHES "\nCopyright \\(c\\) ([^\n]+)\n+(.+[^\n])\n*$")
  message(FATAL_ERROR "LICENSE has no \"Copyright (c) <years> <holders>\" line followed by the licence text")
endif()
set(pellux_copyright "${CMAKE_MATCH_1}")
string(REPLACE "\n" "\n " pellux_license_text " ${CMAKE_MATCH_2}")
while(pellux_license_text MATCHES "\n \n")
  string(REPLACE "\n \n" "\n .\n" pellux_license_text "${pellux_license_text}")
endwhile()
configure_file(${CMAKE_CURRENT_LIST_DIR}/copyright.in ${CMAKE_BINARY_DIR}/packaging/copyright @ONLY)

install(FILES ${pellux_changelog} ${CMAKE_BINARY_DIR}/packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

include(CPack)
