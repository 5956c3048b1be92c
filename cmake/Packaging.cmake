# `cpack` in a build tree makes a Debian package of what `cmake --install`
# puts in place: tevlcd_<version>_<arch>.deb. Configure that build with
# CMAKE_INSTALL_PREFIX=/usr, so that the library goes to /usr/lib/<multiarch>.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tevlcd)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Drives the colour LCD panel of liquid CPU coolers")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "The tevlcd library (libtevlcd.so.0) through which a host application finds the "
  "LCD panels of all-in-one liquid CPU coolers, reads what each can display and "
  "uploads frames to them, with its header, pkg-config file and CMake package; the "
  "command-line host tevlcd with a simulated panel world, the live system "
  "dashboard with its themes and systemd user unit; and the udev rule that lets "
  "the user at the seat and the group plugdev open the panels.")
set(CPACK_PACKAGE_CONTACT "tevlcd developers <tevlcd@localhost>")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The run-time dependencies, as dpkg-shlibdeps finds them from the ELF files;
# the tool's private libraries are the package's own.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
  "${CMAKE_BINARY_DIR}/src;${CMAKE_BINARY_DIR}/src/platform/sim")
# The dashboard draws its text in DejaVu Sans unless a theme names another
# font; without any font installed its texts would show as boxes.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core")
# A shlibs file for packages that link the library, and the ldconfig trigger.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# Applies the udev rule on install and removal; refreshes the loader's cache
# through dpkg's ldconfig trigger, as Debian's library packages do (CPack
# adds its own ldconfig calls only when the package has no scripts).
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  "${PROJECT_SOURCE_DIR}/cmake/package/debian/postinst"
  "${PROJECT_SOURCE_DIR}/cmake/package/debian/postrm"
  "${PROJECT_SOURCE_DIR}/cmake/package/debian/triggers")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
