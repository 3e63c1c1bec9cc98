# Read by cpack before it makes a package (CPACK_PROJECT_CONFIG_FILE): one line of reminder
# while the maintainer is still the default, which names nobody.
if(CPACK_PACKAGE_CONTACT STREQUAL CPACK_PELLUX_DEFAULT_MAINTAINER)
  message(NOTICE "Reminder: the package has no real maintainer yet; whoever publishes it sets one with cmake -DPELLUX_PACKAGE_MAINTAINER=\"Name <address>\".")
endif()
