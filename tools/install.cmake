# The tool, installed: tevlcd in bin/, the simulated world it runs --simulate
# on as private libraries in lib/.../tevlcd/ (not on the loader's public
# path), its man pages, its bash completion.
#
# The tool loads the real library and the simulated one by name, so the
# loader looks for them along the tool's run path: in the build tree the
# directory they are built in, installed the private directory and the
# library directory, both relative to bin/ so that the prefix can move.
set(TEVLCD_PRIVATE_LIBDIR "${CMAKE_INSTALL_LIBDIR}/tevlcd")
file(RELATIVE_PATH private_from_bin "${CMAKE_INSTALL_FULL_BINDIR}"
  "${CMAKE_INSTALL_FULL_LIBDIR}/tevlcd")
file(RELATIVE_PATH libdir_from_bin "${CMAKE_INSTALL_FULL_BINDIR}" "${CMAKE_INSTALL_FULL_LIBDIR}")
set_target_properties(tevlcd_cli PROPERTIES
  BUILD_RPATH "$<TARGET_FILE_DIR:tevlcd_sim>;$<TARGET_FILE_DIR:tevlcd_linux>"
  INSTALL_RPATH "$ORIGIN/${private_from_bin};$ORIGIN/${libdir_from_bin}")
set_target_properties(tevlcd_sim PROPERTIES INSTALL_RPATH "$ORIGIN")

install(TARGETS tevlcd_cli RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(TARGETS tevsim tevlcd_sim LIBRARY DESTINATION "${TEVLCD_PRIVATE_LIBDIR}")

# The man page, from the tool's own --help and --version, compressed as
# Debian keeps man pages.
find_program(HELP2MAN help2man REQUIRED)
find_program(GZIP gzip REQUIRED)
set(man_page "${CMAKE_CURRENT_BINARY_DIR}/tevlcd.1")
add_custom_command(
  OUTPUT "${man_page}.gz"
  COMMAND "${HELP2MAN}" --no-info --section 1
    --name "drive the LCD panels of liquid CPU coolers"
    --include "${CMAKE_CURRENT_SOURCE_DIR}/man/tevlcd.h2m"
    --output "${man_page}" "$<TARGET_FILE:tevlcd_cli>"
  COMMAND "${GZIP}" -9 -n -f "${man_page}"
  DEPENDS tevlcd_cli "${CMAKE_CURRENT_SOURCE_DIR}/man/tevlcd.h2m"
  COMMENT "Writing the man page tevlcd.1")
add_custom_target(tevlcd_man_page ALL DEPENDS "${man_page}.gz")
install(FILES "${man_page}.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")

# The theme format's page, written by hand, with the version, the month (of
# SOURCE_DATE_EPOCH when it is set, as for the page above) and the folders
# the tool is installed to filled in.
string(TIMESTAMP TEVLCD_MAN_DATE "%B %Y")
set(TEVLCD_USER_UNIT_DIR "${CMAKE_INSTALL_PREFIX}/lib/systemd/user")
set(theme_page "${CMAKE_CURRENT_BINARY_DIR}/tevlcd-theme.5")
configure_file("${CMAKE_CURRENT_SOURCE_DIR}/man/tevlcd-theme.5.in" "${theme_page}" @ONLY)
add_custom_command(
  OUTPUT "${theme_page}.gz"
  COMMAND "${GZIP}" -9 -n -c "${theme_page}" > "${theme_page}.gz"
  DEPENDS "${theme_page}"
  COMMENT "Compressing the man page tevlcd-theme.5")
add_custom_target(tevlcd_theme_man_page ALL DEPENDS "${theme_page}.gz")
install(FILES "${theme_page}.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man5")

install(FILES "${CMAKE_CURRENT_SOURCE_DIR}/completion/tevlcd"
  DESTINATION "${CMAKE_INSTALL_DATADIR}/bash-completion/completions")
