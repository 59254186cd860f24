# Install layout: libraries in lib/, headers in include/vela/, the default
# voice directory in share/vela/, the vela tool in bin/, a pkg-config file
# and a CMake package (find_package(Vela) -> Vela::Vela_ML). Every installed
# path is relative to the tree, so a moved install keeps working.
include(CMakePackageConfigHelpers)

set(VELA_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Vela)

install(TARGETS Vela_ML Vela_Audio EXPORT VelaTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/vela DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# The voice directory, its audio items and Vela.cfg (read beside the
# library) are installed by share/CMakeLists.txt.

# pkg-config: the prefix is found from the .pc file's own place.
file(RELATIVE_PATH VELA_PC_TO_PREFIX /p/${CMAKE_INSTALL_LIBDIR}/pkgconfig /p)
configure_file(${PROJECT_SOURCE_DIR}/cmake/vela.pc.in ${PROJECT_BINARY_DIR}/vela.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/vela.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(EXPORT VelaTargets NAMESPACE Vela:: DESTINATION ${VELA_CMAKE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/VelaConfig.cmake.in
  ${PROJECT_BINARY_DIR}/VelaConfig.cmake INSTALL_DESTINATION ${VELA_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/VelaConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/VelaConfig.cmake ${PROJECT_BINARY_DIR}/VelaConfigVersion.cmake
  DESTINATION ${VELA_CMAKE_DIR})
