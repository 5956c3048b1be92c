# What `cmake --install` puts in place for a host of the Linux library: the
# library (libtevlcd.so.0 and the libtevlcd.so link), the header, the udev
# rule, a pkg-config file and a CMake package with the target tevlcd::tevlcd.

# udev reads rules from lib/udev/rules.d under /usr and /usr/local alike.
set(TEVLCD_UDEV_RULES_DIR "lib/udev/rules.d" CACHE STRING
  "Where the udev rule is installed, relative to the install prefix")
set(TEVLCD_CMAKE_PACKAGE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/tevlcd")

install(TARGETS tevlcd_linux EXPORT tevlcdTargets
  LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}"
  INCLUDES DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}")
install(FILES "${PROJECT_SOURCE_DIR}/include/tevlcd.h"
  DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}")
install(FILES "${PROJECT_SOURCE_DIR}/udev/70-tevlcd.rules"
  DESTINATION "${TEVLCD_UDEV_RULES_DIR}")

# The prefix in tevlcd.pc is the one installed to, which `cmake --install
# --prefix` may change after configuring; so the file is written at install
# time, from a template whose other fields are filled in now.
set(prefix "@prefix@")
configure_file("${PROJECT_SOURCE_DIR}/cmake/package/tevlcd.pc.in"
  "${CMAKE_CURRENT_BINARY_DIR}/tevlcd.pc.in" @ONLY)
unset(prefix)
install(CODE "
  set(prefix \"\${CMAKE_INSTALL_PREFIX}\")
  configure_file(\"${CMAKE_CURRENT_BINARY_DIR}/tevlcd.pc.in\"
    \"${CMAKE_CURRENT_BINARY_DIR}/tevlcd.pc\" @ONLY)
")
install(FILES "${CMAKE_CURRENT_BINARY_DIR}/tevlcd.pc"
  DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig")

include(CMakePackageConfigHelpers)
install(EXPORT tevlcdTargets NAMESPACE tevlcd::
  DESTINATION "${TEVLCD_CMAKE_PACKAGE_DIR}")
configure_package_config_file("${PROJECT_SOURCE_DIR}/cmake/package/tevlcdConfig.cmake.in"
  "${CMAKE_CURRENT_BINARY_DIR}/tevlcdConfig.cmake"
  INSTALL_DESTINATION "${TEVLCD_CMAKE_PACKAGE_DIR}")
# 0.x keeps one ABI (SONAME libtevlcd.so.0), so any 0.y at least the one
# asked for will do.
write_basic_package_version_file("${CMAKE_CURRENT_BINARY_DIR}/tevlcdConfigVersion.cmake"
  COMPATIBILITY SameMajorVersion)
install(FILES
  "${CMAKE_CURRENT_BINARY_DIR}/tevlcdConfig.cmake"
  "${CMAKE_CURRENT_BINARY_DIR}/tevlcdConfigVersion.cmake"
  "${PROJECT_SOURCE_DIR}/cmake/TinyXmlSystem.cmake"
  DESTINATION "${TEVLCD_CMAKE_PACKAGE_DIR}")
