# cmake --install BUILD --prefix DIR: the platform layer, the two libraries and the components
# into DIR/lib, pagehost and servicesim into DIR/bin. Each finds the libraries it needs through
# a run path relative to its own file ($ORIGIN), so the installed tree works wherever it is
# copied; the page registers the libraries from DIR/lib (register DIR/lib/libventrapo.so user).
# The signing library loads Zorvex.so from its own folder: both lie in DIR/lib.
set(VS_INSTALL_LIBS plat_kernel plat_registry plat_ole plat_user plat_inet plat_print plat_crypt
  ventrapo sigmora zorvex reportengine signer)
set(VS_INSTALL_PROGRAMS pagehost servicesim)
set_target_properties(${VS_INSTALL_LIBS} PROPERTIES INSTALL_RPATH "$ORIGIN")
set_target_properties(${VS_INSTALL_PROGRAMS} PROPERTIES INSTALL_RPATH "$ORIGIN/../lib")
install(TARGETS ${VS_INSTALL_LIBS} LIBRARY DESTINATION lib)
install(TARGETS ${VS_INSTALL_PROGRAMS} RUNTIME DESTINATION bin)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION share/ventrapo-sigmora/examples
  USE_SOURCE_PERMISSIONS)
# The example's script keeps the scripts' command-line conventions (--help, --version) there:
# their helper in lib/ beside it, the version it prints in VERSION.
file(WRITE ${CMAKE_BINARY_DIR}/VERSION "${PROJECT_VERSION}\n")
install(FILES ${CMAKE_BINARY_DIR}/VERSION DESTINATION share/ventrapo-sigmora/examples)
install(FILES ${PROJECT_SOURCE_DIR}/scripts/lib/cmdline.sh DESTINATION share/ventrapo-sigmora/examples/lib)
